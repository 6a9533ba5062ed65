#pragma once
// A small RGBA canvas the skin generator paints on, with the few shapes a console skin needs:
// gradients, bevelled boxes, rounded caps and anti-aliased discs. Colours are straight (not
// premultiplied) until the canvas is written; coordinates are pixels of the canvas.

#include <cstdint>
#include <string>
#include <vector>

namespace skingen {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

Rgb Mix(Rgb a, Rgb b, double t);
Rgb Scale(Rgb c, double k);

class Canvas {
public:
    Canvas(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Blends colour c with coverage a (0..1) over the pixel; outside pixels are ignored.
    void Blend(int x, int y, Rgb c, double a);
    // Replaces colour and alpha of the pixel (the alpha bitmaps draw their see-through parts
    // with alpha 0).
    void Set(int x, int y, Rgb c, double a);
    double AlphaAt(int x, int y) const;

    void Fill(int x0, int y0, int x1, int y1, Rgb c, double a = 1.0);  // x1, y1 exclusive
    void VGradient(int x0, int y0, int x1, int y1, Rgb top, Rgb bottom);
    void HGradient(int x0, int y0, int x1, int y1, Rgb left, Rgb right);
    // A raised (or, with raised false, sunken) box: face gradient, light and dark edges.
    void Bevel(int x0, int y0, int x1, int y1, Rgb face, bool raised, int edge);
    // A box with corners rounded by radius r, filled with a vertical gradient, anti-aliased.
    void RoundBox(double x0, double y0, double x1, double y1, double r, Rgb top, Rgb bottom,
                  double alpha = 1.0);
    void Disc(double cx, double cy, double radius, Rgb c, double alpha = 1.0);
    void HLine(int x0, int x1, int y, Rgb c, double a = 1.0);
    void VLine(int x, int y0, int y1, Rgb c, double a = 1.0);
    // Makes every pixel opaque again (the opaque bitmaps have no see-through parts).
    void Opaque();

    // Writes a bottom-up BI_RGB bitmap file: 24-bit, or 32-bit with premultiplied alpha.
    bool WriteBmp(const std::string& path, bool alpha) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<double> rgba_;  // straight colour 0..255 and alpha 0..1, four per pixel
};

}  // namespace skingen
