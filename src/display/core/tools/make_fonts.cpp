// Makes the screen faces' glyph tables (fonts_1x.cpp, fonts_2x.cpp) from a TrueType font.
//
// Run from the source tree (needs libfreetype-dev and fonts-dejavu-core):
//   g++ -O2 -std=c++20 src/display/core/tools/make_fonts.cpp $(pkg-config --cflags --libs freetype2) -o /tmp/make_fonts
//   /tmp/make_fonts /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf src/display/core
//
// Each face is rendered with vertical-only hinting so baselines and cap heights sit on whole
// rows. The layout fixes seven advances per face (space . 0 A M W ?); every other glyph takes
// its natural advance times the median of those seven ratios. A glyph narrower than its advance
// keeps its natural shape and is centred in it (so digits never touch); a wider one is
// squeezed to fit. The 2x faces are drawn for twice the 1x advances.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct FaceSpec {
    const char* name;
    int size;      // 1x pixels from top to baseline
    int fixed[7];  // quarter-pixel advances of space . 0 A M W ?
};

constexpr char kFixedChars[7] = {' ', '.', '0', 'A', 'M', 'W', '?'};
constexpr FaceSpec kFaces[4] = {
    {"small", 8, {14, 15, 32, 31, 42, 43, 29}},
    {"header", 10, {17, 18, 39, 39, 52, 53, 35}},
    {"value", 16, {24, 25, 59, 58, 80, 81, 54}},
    {"large", 26, {38, 39, 95, 94, 129, 131, 86}},
};
// The em in pixels for a face of a given size: the ascenders then reach the text's top.
constexpr double kEmPerSize = 1.0 / 0.78;

struct Out {
    int width = 0, height = 0, xOffset = 0, top = 0, advance = 0;
    std::vector<int> nibbles;
};

FT_Library library;
FT_Face font;

double naturalAdvance(double em, char c) {
    FT_Set_Char_Size(font, static_cast<FT_F26Dot6>(em * 64), static_cast<FT_F26Dot6>(em * 64), 72, 72);
    FT_Load_Char(font, static_cast<unsigned char>(c), FT_LOAD_NO_HINTING);
    return font->glyph->linearHoriAdvance / 65536.0;
}

Out render(char c, double emX, double emY) {
    FT_Set_Char_Size(font, static_cast<FT_F26Dot6>(std::lround(emX * 64)),
                     static_cast<FT_F26Dot6>(std::lround(emY * 64)), 72, 72);
    if (FT_Load_Char(font, static_cast<unsigned char>(c), FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER) != 0) {
        std::fprintf(stderr, "cannot render %c\n", c);
        std::exit(1);
    }
    const FT_Bitmap& bm = font->glyph->bitmap;
    const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    std::vector<int> q(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) q[y * w + x] = (bm.buffer[y * bm.pitch + x] * 15 + 127) / 255;
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (q[y * w + x] != 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    Out out;
    if (x1 < 0) return out;
    out.width = x1 - x0 + 1;
    out.height = y1 - y0 + 1;
    out.xOffset = font->glyph->bitmap_left + x0;
    out.top = font->glyph->bitmap_top - y0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) out.nibbles.push_back(q[y * w + x]);
    return out;
}

void writeTables(FILE* f, const char* ns, const char* face, const std::vector<Out>& glyphs) {
    std::vector<int> all;
    std::fprintf(f, "const Glyph %sGlyphs[kGlyphCount] = {\n", face);
    for (int i = 0; i < 95; ++i) {
        const Out& g = glyphs[i];
        const char ch = static_cast<char>(32 + i);
        std::fprintf(f,
                     "    {.offset = %zu, .width = %d, .height = %d, .xOffset = %d, .top = %d, .advance = %d, .pad = "
                     "{}},  // %s%c%s\n",
                     all.size(), g.width, g.height, g.xOffset, g.top, g.advance, ch == '\\' ? "backslash " : "'",
                     ch == '\\' ? ' ' : ch, ch == '\\' ? "" : "'");
        all.insert(all.end(), g.nibbles.begin(), g.nibbles.end());
    }
    std::fprintf(f, "};\n");
    std::fprintf(f, "// %zu nibbles\nconst std::uint8_t %sCoverage[%zu] = {", all.size(), face, (all.size() + 1) / 2);
    for (std::size_t i = 0; i < all.size(); i += 2) {
        const int b = (all[i] << 4) | (i + 1 < all.size() ? all[i + 1] : 0);
        std::fprintf(f, "%s0x%02x,", (i / 2) % 20 == 0 ? "\n    " : " ", b);
    }
    std::fprintf(f, "\n};\nconst std::uint32_t %sNibbles = %zu;\n\n", face, all.size());
    (void)ns;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fonts FONT.ttf OUTDIR\n");
        return 2;
    }
    FT_Init_FreeType(&library);
    if (FT_New_Face(library, argv[1], 0, &font) != 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<std::vector<Out>> faces1x, faces2x;
    for (const FaceSpec& spec : kFaces) {
        const double em = spec.size * kEmPerSize;
        // Stretch of each fixed glyph, and the median for the rest.
        std::vector<double> ratios;
        for (int k = 0; k < 7; ++k) ratios.push_back(spec.fixed[k] / 4.0 / naturalAdvance(em, kFixedChars[k]));
        std::vector<double> sorted = ratios;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[3];
        std::vector<Out> one, two;
        for (int i = 0; i < 95; ++i) {
            const char c = static_cast<char>(32 + i);
            double stretch = median;
            int advance = static_cast<int>(std::lround(naturalAdvance(em, c) * median * 4.0));
            for (int k = 0; k < 7; ++k)
                if (kFixedChars[k] == c) stretch = ratios[k], advance = spec.fixed[k];
            const auto place = [&](double emPx, double targetPixels) {
                const double natural = naturalAdvance(emPx, c);
                const double squeeze = natural > 0 ? std::min(targetPixels / natural, 1.0) : 1.0;
                Out g = render(c, emPx * squeeze, emPx);
                const double spare = targetPixels - natural * squeeze;
                if (spare > 0) g.xOffset += static_cast<int>(std::lround(spare / 2));
                return g;
            };
            (void)stretch;
            // Nothing rises above the text's top (only the grave accent would, by a row).
            const auto keepUnder = [](Out& g, int top) { g.top = std::min(g.top, top); };
            Out g1 = place(em, advance / 4.0);
            keepUnder(g1, spec.size);
            g1.advance = advance;
            one.push_back(g1);
            Out g2 = place(2 * em, advance / 2.0);
            keepUnder(g2, 2 * spec.size);
            g2.advance = 0;
            two.push_back(g2);
        }
        int maxTop = 0, maxDown = 0;
        for (const Out& g : one)
            if (g.height) maxTop = std::max(maxTop, g.top), maxDown = std::max(maxDown, g.height - g.top);
        std::fprintf(stderr, "%s: em %.2f, median stretch %.3f, top %d, below %d\n", spec.name, em, median, maxTop,
                     maxDown);
        faces1x.push_back(one);
        faces2x.push_back(two);
    }
    for (int pass = 0; pass < 2; ++pass) {
        const char* ns = pass == 0 ? "typeface" : "typeface2x";
        const std::string path = std::string(argv[2]) + (pass == 0 ? "/fonts_1x.cpp" : "/fonts_2x.cpp");
        FILE* f = std::fopen(path.c_str(), "w");
        if (f == nullptr) return 1;
        std::fprintf(
            f, "// Glyph tables of the %s screen faces; made by src/display/core/tools/make_fonts.cpp, do not edit.\n",
            pass == 0 ? "1x" : "2x");
        std::fprintf(f, "#include \"display/fonts.h\"\n\nnamespace kelvo::display::%s {\n\n", ns);
        for (int i = 0; i < 4; ++i) writeTables(f, ns, kFaces[i].name, (pass == 0 ? faces1x : faces2x)[i]);
        std::fprintf(f, "}  // namespace kelvo::display::%s\n", ns);
        std::fclose(f);
    }
    return 0;
}
