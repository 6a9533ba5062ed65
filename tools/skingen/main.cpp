// skingen: writes the skin of the mixer application into a build folder: the 90 skin bitmaps
// (30 ids at three zoom sets, named as the resource script expects) and glyph_tables.cpp with
// the proportional glyph tables that belong to the font bitmaps. The output depends only on the
// inputs (this program and the two font files): the same inputs give the same bytes.
//
//   skingen OUTDIR PROPORTIONAL_FONT FIXED_FONT

#include <cstdio>
#include <string>

#include "canvas.h"
#include "fonts.h"
#include "skins.h"
#include "ui/skin_table.h"

namespace {

bool WriteGlyphTables(const std::string& path, const skingen::GlyphTable (&tables)[sv::kZoomSets]) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f, "// Written by skingen with the font bitmaps; do not edit.\n");
    std::fprintf(f, "#include \"ui/skin_table.h\"\n\nnamespace sv {\n");
    const char* names[sv::kZoomSets] = {"g_GlyphTable10", "g_GlyphTable13", "g_GlyphTable20"};
    for (int z = 0; z < sv::kZoomSets; ++z) {
        std::fprintf(f, "\nconst std::int16_t %s[kGlyphEntries] = {", names[z]);
        for (int e = 0; e < sv::kGlyphEntries; ++e) {
            std::fprintf(f, "%s%d,", e % 16 == 0 ? "\n    " : " ", tables[z][e]);
        }
        std::fprintf(f, "\n};\n");
    }
    std::fprintf(f, "\n}  // namespace sv\n");
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: skingen OUTDIR PROPORTIONAL_FONT FIXED_FONT\n");
        return 2;
    }
    const std::string out = argv[1];
    skingen::GlyphTable tables[sv::kZoomSets] = {};
    for (int z = 0; z < sv::kZoomSets; ++z) {
        const sv::SkinSize alphaSize = sv::SkinBitmapSize(sv::BMP_FONTS_ALPHA, z);
        const sv::SkinSize opaqueSize = sv::SkinBitmapSize(sv::BMP_FONTS_OPAQUE, z);
        skingen::Canvas alpha(alphaSize.width, alphaSize.height);
        skingen::Canvas opaque(opaqueSize.width, opaqueSize.height);
        std::string error;
        if (!skingen::BuildFonts(argv[2], argv[3], z, alpha, opaque, tables[z], error)) {
            std::fprintf(stderr, "skingen: %s\n", error.c_str());
            return 1;
        }
        for (int row = 0; row < sv::kSkinBitmaps; ++row) {
            const sv::BitmapNameRow& entry = sv::g_BitmapNames[z][row];
            const sv::SkinSize size = sv::SkinBitmapSize(entry.id, z);
            const std::string path = out + "/" + entry.name;
            bool ok = false;
            if (entry.id == sv::BMP_FONTS_ALPHA) {
                ok = alpha.WriteBmp(path, true);
            } else if (entry.id == sv::BMP_FONTS_OPAQUE) {
                ok = opaque.WriteBmp(path, false);
            } else {
                skingen::Canvas c(size.width, size.height);
                ok = skingen::PaintSkin(entry.id, z, entry.hasAlpha != 0, c) &&
                     c.WriteBmp(path, entry.hasAlpha != 0);
            }
            if (!ok) {
                std::fprintf(stderr, "skingen: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    if (!WriteGlyphTables(out + "/glyph_tables.cpp", tables)) {
        std::fprintf(stderr, "skingen: cannot write glyph_tables.cpp\n");
        return 1;
    }
    return 0;
}
