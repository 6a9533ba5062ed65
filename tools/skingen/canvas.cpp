/*
 * Paints on a grid of doubles and turns the result into a bitmap file. Fills, lines, gradients and
 * rounded shapes all end in Blend, so clipping and layering are settled there, while Set
 * overwrites a pixel outright. Later shapes cover earlier ones, so the order of drawing calls
 * matters. Blended values stay unrounded between layers; WriteBmp rounds them to bytes and, when
 * alpha is wanted, multiplies the colour by it.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace skingen {

// Interpolates each channel and rounds to the nearest integer: 100 and 200 at t 0.25 give 125.
// Since t is not clamped, a caller must keep it within 0 to 1 to stay between the two colours.
Rgb Mix(Rgb a, Rgb b, double t) {
    auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

Rgb Scale(Rgb c, double k) {
    // The clamp lets callers brighten freely: 200 scaled by 1.55 would be 310 and becomes 255.
    auto s = [k](int x) { return std::clamp(static_cast<int>(std::lround(x * k)), 0, 255); };
    return {s(c.r), s(c.g), s(c.b)};
}

// A new canvas is opaque black: the vector starts at zero, and the loop then sets each fourth
// value, the alpha.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height), rgba_(static_cast<size_t>(width) * height * 4, 0.0) {
    for (size_t i = 3; i < rgba_.size(); i += 4)
        rgba_[i] = 1.0;
}

void Canvas::Blend(int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || a <= 0.0) return;
    a = std::min(a, 1.0);
    double* p = &rgba_[(static_cast<size_t>(y) * width_ + x) * 4];
    // Source-over blending for straight colour. The old colour counts by its own alpha, and the
    // sum is divided by the new alpha to make it straight again. Over an opaque 100, a 200 at 0.25
    // gives 125; over a fully transparent pixel the new colour is taken unchanged.
    const double outA = a + p[3] * (1.0 - a);
    if (outA <= 0.0) return;
    const double src[3] = {double(c.r), double(c.g), double(c.b)};
    for (int k = 0; k < 3; ++k)
        p[k] = (src[k] * a + p[k] * p[3] * (1.0 - a)) / outA;
    // Stored last because the loop above still needs the old alpha for all three channels.
    p[3] = outA;
}

// Unlike Blend, this accepts alpha 0, so it is the way to make a pixel see-through.
void Canvas::Set(int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    double* p = &rgba_[(static_cast<size_t>(y) * width_ + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = std::clamp(a, 0.0, 1.0);
}

double Canvas::AlphaAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0.0;
    return rgba_[(static_cast<size_t>(y) * width_ + x) * 4 + 3];
}

void Canvas::Fill(int x0, int y0, int x1, int y1, Rgb c, double a) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            Blend(x, y, c, a);
}

void Canvas::VGradient(int x0, int y0, int x1, int y1, Rgb top, Rgb bottom) {
    // Counts steps rather than rows, so the last row gets exactly the bottom colour: rows 10 to 13
    // use t 0, 1/3, 2/3 and 1. The minimum of 1 avoids dividing by zero for a single row.
    const int span = std::max(1, y1 - y0 - 1);
    for (int y = y0; y < y1; ++y) {
        const Rgb c = Mix(top, bottom, double(y - y0) / span);
        for (int x = x0; x < x1; ++x)
            Blend(x, y, c, 1.0);
    }
}

void Canvas::HGradient(int x0, int y0, int x1, int y1, Rgb left, Rgb right) {
    const int span = std::max(1, x1 - x0 - 1);
    for (int x = x0; x < x1; ++x) {
        const Rgb c = Mix(left, right, double(x - x0) / span);
        for (int y = y0; y < y1; ++y)
            Blend(x, y, c, 1.0);
    }
}

void Canvas::Bevel(int x0, int y0, int x1, int y1, Rgb face, bool raised, int edge) {
    VGradient(x0, y0, x1, y1, Scale(face, raised ? 1.12 : 0.85), Scale(face, raised ? 0.9 : 1.0));
    const Rgb light = Scale(face, 1.55);
    const Rgb dark = Scale(face, 0.45);
    for (int i = 0; i < edge; ++i) {
        // Each ring inwards is fainter: 0.8, 0.5, 0.2. A fourth would be negative, which Blend
        // ignores, so an edge above 3 changes nothing more.
        const double a = 0.8 - 0.3 * i;
        HLine(x0 + i, x1 - i, y0 + i, raised ? light : dark, a);
        VLine(x0 + i, y0 + i, y1 - i, raised ? light : dark, a);
        // The lower and right edges come after the upper and left ones, so they lie on top in the
        // two corners where light and dark meet.
        HLine(x0 + i, x1 - i, y1 - 1 - i, raised ? dark : light, a);
        VLine(x1 - 1 - i, y0 + i, y1 - i, raised ? dark : light, a);
    }
}

// Coverage of a pixel by the rounded box, sampled 4 x 4 so the corners are smooth and the
// result never depends on floating-point details of the platform beyond plain arithmetic.
static double RoundBoxCoverage(double px, double py, double x0, double y0, double x1, double y1,
                               double r) {
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            const double x = px + (sx + 0.5) / 4.0;
            const double y = py + (sy + 0.5) / 4.0;
            if (x < x0 || x > x1 || y < y0 || y > y1) continue;
            // Finds the nearest point of the box shrunk by r; a sample counts when it lies within
            // r of it. Along straight edges that holds for the whole box, so just the corners are
            // cut. The clamp needs ordered bounds, so r may be at most half the shorter side.
            const double cx = std::clamp(x, x0 + r, x1 - r);
            const double cy = std::clamp(y, y0 + r, y1 - r);
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) ++inside;
        }
    }
    return inside / 16.0;
}

void Canvas::RoundBox(double x0, double y0, double x1, double y1, double r, Rgb top, Rgb bottom,
                      double alpha) {
    const double span = std::max(1.0, y1 - y0);
    for (int y = int(std::floor(y0)); y < int(std::ceil(y1)); ++y) {
        const Rgb c = Mix(top, bottom, std::clamp((y - y0) / span, 0.0, 1.0));
        for (int x = int(std::floor(x0)); x < int(std::ceil(x1)); ++x) {
            // Partial coverage becomes partial alpha: with x0 at 0.5, half the samples of column 0
            // are inside along the straight side, so it is blended at 0.5 times alpha.
            const double cov = RoundBoxCoverage(x, y, x0, y0, x1, y1, r);
            if (cov > 0.0) Blend(x, y, c, cov * alpha);
        }
    }
}

void Canvas::Disc(double cx, double cy, double radius, Rgb c, double alpha) {
    // With the radius at half the side, the shrunken box collapses to the centre and the rounded
    // box becomes a circle.
    RoundBox(cx - radius, cy - radius, cx + radius, cy + radius, radius, c, c, alpha);
}

void Canvas::HLine(int x0, int x1, int y, Rgb c, double a) {
    for (int x = x0; x < x1; ++x)
        Blend(x, y, c, a);
}

void Canvas::VLine(int x, int y0, int y1, Rgb c, double a) {
    for (int y = y0; y < y1; ++y)
        Blend(x, y, c, a);
}

void Canvas::Opaque() {
    for (size_t i = 3; i < rgba_.size(); i += 4)
        rgba_[i] = 1.0;
}

static void PutLe(std::vector<unsigned char>& out, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

bool Canvas::WriteBmp(const std::string& path, bool alpha) const {
    const int bpp = alpha ? 32 : 24;
    // Bitmap rows are padded to four bytes: at 24 bits a width of 5 needs 15 bytes and takes 16.
    const unsigned stride = ((static_cast<unsigned>(width_) * bpp / 8) + 3u) & ~3u;
    const unsigned imageSize = stride * static_cast<unsigned>(height_);
    std::vector<unsigned char> out;
    out.reserve(54 + imageSize);
    // BITMAPFILEHEADER then BITMAPINFOHEADER, little-endian, no palette, bottom-up rows.
    out.push_back('B');
    out.push_back('M');
    PutLe(out, 54 + imageSize, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<unsigned>(width_), 4);
    // A positive height tells readers that the bottom row comes first, which the loop below must
    // match.
    PutLe(out, static_cast<unsigned>(height_), 4);
    PutLe(out, 1, 2);
    PutLe(out, static_cast<unsigned>(bpp), 2);
    PutLe(out, 0, 4);  // BI_RGB
    PutLe(out, imageSize, 4);
    PutLe(out, 2835, 4);  // 72 dpi
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = height_ - 1; y >= 0; --y) {
        const size_t rowStart = out.size();
        for (int x = 0; x < width_; ++x) {
            const double* p = &rgba_[(static_cast<size_t>(y) * width_ + x) * 4];
            // Without alpha the stored colour is written at full strength, whatever the pixel's
            // alpha is.
            const double a = alpha ? p[3] : 1.0;
            auto byte = [](double v) {
                return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
            };
            // Bitmaps store blue, green, red. Colour is premultiplied here, so 200 at alpha 0.5 is
            // written as 100.
            out.push_back(byte(p[2] * a));
            out.push_back(byte(p[1] * a));
            out.push_back(byte(p[0] * a));
            if (alpha) out.push_back(byte(a * 255.0));
        }
        while (out.size() - rowStart < stride)
            out.push_back(0);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The close comes first in the condition so that the file is closed even after a short write,
    // and a failure to flush also counts.
    return std::fclose(f) == 0 && ok;
}

}  // namespace skingen
