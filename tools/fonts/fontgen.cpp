// fontgen: rasterises a TrueType face into the game's .fnh bitmap font.
//
//   fontgen RECIPE FONTDIR OUT.fnh [PREVIEW.ppm]
//
// The recipe (assets/fonts/*.font) is a list of "key value" lines that pick
// the face, the pixel size and how the glyphs are tinted. Every glyph is a
// full-height cell (the game draws glyphs at the pen position without any
// per-glyph offset), so the baseline sits on the same row in all of them.
// Pixels are written as 5-5-5, background pixels are exactly the colour key,
// and no glyph pixel is ever allowed to collide with the key.

#include "util/Bytes.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Settings read from the recipe drive a Rasteriser that turns the codes 0 to 255 into 5-5-5 cells,
// which are then trimmed to their common ink rows and written out. The pixel size of the face has
// to be set before the Rasteriser is built, because its constructor takes the line metrics that
// fix one height for all glyphs. Finished glyphs own their pixels, so FreeType is shut down before
// trimming, file output and preview. The reduced colour key ties the steps together: rendering
// keeps drawn pixels off it, and cropping and preview treat exactly that value as background.
struct Recipe {
    std::string face = "DejaVuSans.ttf";
    int size = 12;
    uint32_t key = 0xFF00FF;
    uint32_t inkTop = 0x000000;
    uint32_t inkBottom = 0x000000;
    bool hasOutline = false;
    uint32_t outline = 0;
    bool hasShadow = false;
    uint32_t shadow = 0;
    int shadowDx = 1, shadowDy = 1;
    bool mono = true;      // hinted 1-bit rendering instead of a thresholded grey one
    // Compared only in grey rendering; in mono mode FreeType has already decided each bit.
    int threshold = 110;   // grey level (0..255) that counts as ink
    int embolden = 0;      // extra pixels smeared to the right for a heavier stroke
    uint32_t previewBackground = 0x202020;
};

// Takes exactly six characters and requires the hex parser to stop at the terminator, so "FF80"
// and "GG0000" both fail. The output is written only on success, which leaves a recipe's default
// in place after a bad value.
bool ParseColour(const std::string& s, uint32_t& out)
{
    if (s.size() != 6)
        return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str(), &end, 16);
    if (*end != '\0')
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Keys that do not appear keep the defaults from Recipe, and a repeated key overwrites the earlier
// one. The first line that cannot be used stops the run with its line number, since a silently
// skipped setting would only show up as a wrong-looking font.
bool ReadRecipe(const std::string& path, Recipe& r)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "fontgen: cannot open %s\n", path.c_str());
        return false;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // The comment mark is cut wherever it stands, even inside a word, so colours have to be
        // written as bare digits: "ink FF8040", not with a leading hash.
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream ls(line);
        std::string key;
        if (!(ls >> key))
            continue;
        std::string a, b, c;
        // Words that are absent leave their strings empty, which is how the optional second colour
        // and the shadow offsets are recognised below.
        ls >> a >> b >> c;
        bool ok = true;
        if (key == "face") r.face = a;
        else if (key == "size") ok = (r.size = std::atoi(a.c_str())) > 3;
        else if (key == "key") ok = ParseColour(a, r.key);
        else if (key == "ink") {
            ok = ParseColour(a, r.inkTop);
            // A single colour fills both ends, so the gradient is flat unless a second one
            // follows. It also discards the bottom colour of an earlier ink line.
            r.inkBottom = r.inkTop;
            if (ok && !b.empty())
                ok = ParseColour(b, r.inkBottom);
        } else if (key == "outline") {
            r.hasOutline = a != "none";
            ok = !r.hasOutline || ParseColour(a, r.outline);
        } else if (key == "shadow") {
            r.hasShadow = a != "none";
            ok = !r.hasShadow || ParseColour(a, r.shadow);
            // Without offsets the shadow keeps the ones already set, one pixel right and one down
            // by default.
            if (ok && r.hasShadow && !b.empty()) {
                r.shadowDx = std::atoi(b.c_str());
                r.shadowDy = std::atoi(c.c_str());
            }
        } else if (key == "render") {
            ok = a == "mono" || a == "gray";
            r.mono = a == "mono";
        } else if (key == "threshold") r.threshold = std::atoi(a.c_str());
        else if (key == "embolden") r.embolden = std::clamp(std::atoi(a.c_str()), 0, 2);
        else if (key == "preview") ok = ParseColour(a, r.previewBackground);
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "fontgen: %s:%d: cannot use '%s'\n", path.c_str(), lineNo, key.c_str());
            return false;
        }
    }
    return true;
}

// Keeps the top five bits of each channel and leaves bit 15 clear. 0xFF8040 becomes 31, 16 and 8,
// packed as 0x7E08. Colours that differ only in the low three bits of a channel therefore end up
// equal.
uint16_t To555(uint32_t rgb)
{
    return static_cast<uint16_t>((((rgb >> 19) & 0x1F) << 10) | (((rgb >> 11) & 0x1F) << 5) | ((rgb >> 3) & 0x1F));
}

// Blends each channel separately, giving a at num 0 and b at num equal to den. The arithmetic is
// signed so that a channel may also fall: from 200 to 100 at 1/4 it is 200 + (-100 * 1 / 4) = 175.
// A den of zero, as for a cell one row high, returns a instead of dividing.
uint32_t Mix(uint32_t a, uint32_t b, int num, int den)
{
    if (den <= 0)
        return a;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>(ca + (cb - ca) * num / den) << shift;
    }
    return out;
}

// One cell of the font. Pixels hold width * height values, and after rendering the height is the
// same in every glyph, which CropRows relies on.
struct Glyph {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels; // 5-5-5, row-major
};

// What a pixel belongs to before colours are applied. Empty must stay distinct from the rest,
// because outline and shadow are only put on Empty cells and so never cover ink.
enum Cell : uint8_t { Empty, Ink, Edge, Shade };

class Rasteriser {
public:
    // Keeps a reference to the recipe and the raw face handle without owning either, so both must
    // outlive the rendering calls.
    Rasteriser(const Recipe& r, FT_Face face) : r_(r), face_(face)
    {
        pad_ = r.hasOutline ? 1 : 0;
        // FreeType metrics are in 1/64 pixel, and adding 63 before the shift rounds up so that no
        // partial row is lost: 800/64 is 12.5 and gives 13. The descender is negative below the
        // baseline, hence the sign change on the next line.
        ascent_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        descent_ = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
        // Only a downward shadow needs more rows. An upward one gets no extra room and is cut at
        // the cell edge.
        int extraY = r.hasShadow ? std::max(0, r.shadowDy) : 0;
        height_ = ascent_ + descent_ + 2 * pad_ + extraY;
        key555_ = To555(r.key);
    }

    int Height() const { return height_; }

    // Codes without a printable character get a one-pixel blank so stray
    // control bytes in a string cost almost no room.
    Glyph Blank() const
    {
        Glyph g;
        g.width = 1;
        g.height = height_;
        g.pixels.assign(static_cast<size_t>(height_), key555_);
        return g;
    }

    // Draws one character in stages: ink from the FreeType bitmap, then outline, then shadow, and
    // colours last. It returns false when the face has no glyph for the code or loading fails; the
    // output is untouched then, and main puts a blank in its place.
    bool Render(uint32_t code, Glyph& out)
    {
        FT_UInt index = FT_Get_Char_Index(face_, code);
        if (index == 0)
            return false;
        FT_Int32 flags = FT_LOAD_RENDER | (r_.mono ? (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) : FT_LOAD_TARGET_NORMAL);
        if (FT_Load_Glyph(face_, index, flags) != 0)
            return false;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        // The advance is rounded to the nearest pixel, so 7.5 gives 8.
        int advance = static_cast<int>((slot->advance.x + 32) >> 6);
        // A glyph that would start left of the pen is moved right to column 0, since the file has
        // no per-glyph offset to express an overhang.
        int left = std::max(0, static_cast<int>(slot->bitmap_left));
        int inkRight = left + static_cast<int>(bm.width) + r_.embolden;
        int extraX = r_.hasShadow ? std::max(0, r_.shadowDx) : 0;
        // The game adds one pixel of spacing after every glyph itself.
        int body = std::max(advance - 1 + r_.embolden, inkRight);
        int width = std::max(1, body + 2 * pad_ + extraX);

        std::vector<uint8_t> cells(static_cast<size_t>(width * height_), Empty);
        auto at = [&](int x, int y) -> uint8_t& { return cells[static_cast<size_t>(y * width + x)]; };
        // The baseline lies just below row pad_ + ascent_ - 1. With a pad of 1, an ascent of 12
        // and a bitmap rising 9 rows, drawing starts at row 4 and its ninth row is 12.
        int top = pad_ + ascent_ - slot->bitmap_top;
        for (unsigned by = 0; by < bm.rows; ++by) {
            // Rows are stepped by pitch rather than width, because bitmap rows may be padded.
            const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(by) * bm.pitch;
            for (unsigned bx = 0; bx < bm.width; ++bx) {
                // Mono bitmaps pack eight pixels per byte with the leftmost in the top bit: column
                // 10 is byte 1, mask 0x20. Grey ones hold one byte per pixel.
                bool on = r_.mono ? (row[bx >> 3] & (0x80 >> (bx & 7))) != 0 : row[bx] >= r_.threshold;
                if (!on)
                    continue;
                for (int e = 0; e <= r_.embolden; ++e) {
                    int x = pad_ + left + static_cast<int>(bx) + e;
                    int y = top + static_cast<int>(by);
                    // Needed mainly for height: a glyph may reach above the ascender or below the
                    // descender, and those rows are dropped.
                    if (x >= 0 && x < width && y >= 0 && y < height_)
                        at(x, y) = Ink;
                }
            }
        }
        if (r_.hasOutline) {
            std::vector<uint8_t> copy = cells;
            for (int y = 0; y < height_; ++y)
                for (int x = 0; x < width; ++x) {
                    if (copy[static_cast<size_t>(y * width + x)] != Empty)
                        continue;
                    bool near = false;
                    // All eight neighbours count, so the outline also closes diagonal corners.
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        for (int dx = -1; dx <= 1 && !near; ++dx) {
                            int nx = x + dx, ny = y + dy;
                            near = nx >= 0 && ny >= 0 && nx < width && ny < height_ &&
                                   copy[static_cast<size_t>(ny * width + nx)] == Ink;
                        }
                    if (near)
                        at(x, y) = Edge;
                }
        }
        if (r_.hasShadow) {
            // The snapshot is essential. Any non-empty cell casts a shadow, so reading the cells
            // being changed would let fresh shadow cast its own and smear across the glyph. As the
            // outline is already in the copy, it casts a shadow too.
            std::vector<uint8_t> copy = cells;
            for (int y = 0; y < height_; ++y)
                for (int x = 0; x < width; ++x) {
                    int sx = x - r_.shadowDx, sy = y - r_.shadowDy;
                    if (copy[static_cast<size_t>(y * width + x)] == Empty && sx >= 0 && sy >= 0 && sx < width &&
                        sy < height_ && copy[static_cast<size_t>(sy * width + sx)] != Empty)
                        at(x, y) = Shade;
                }
        }

        out.width = width;
        out.height = height_;
        out.pixels.assign(cells.size(), key555_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t rgb;
                switch (at(x, y)) {
                // The gradient runs over the full cell before cropping, so a given row has the
                // same colour in every glyph.
                case Ink: rgb = Mix(r_.inkTop, r_.inkBottom, y, height_ - 1); break;
                case Edge: rgb = r_.outline; break;
                case Shade: rgb = r_.shadow; break;
                default: continue;
                }
                uint16_t p = To555(rgb);
                // The test has to come after the reduction, where different colours can meet:
                // 0xF800F8 and the key 0xFF00FF both give 0x7C1F. Such a pixel becomes 0x7C1E.
                if (p == key555_)
                    p ^= 0x0001; // one step of blue keeps it visible
                out.pixels[static_cast<size_t>(y * width + x)] = p;
            }
        return true;
    }

private:
    const Recipe& r_;
    FT_Face face_;
    int pad_ = 0;
    int ascent_ = 0;
    int descent_ = 0;
    int height_ = 0;
    uint16_t key555_ = 0;
};

// Leaves out both control ranges of Latin-1, 0 to 31 and 127 to 159.
bool IsPrintable(int code)
{
    return (code >= 32 && code < 127) || code >= 160;
}

// The face's ascender and descender leave rows that no glyph of ours ever
// inks; cut them from every glyph alike so the line height is just what the
// text needs and the baseline stays on the same row in all glyphs.
void CropRows(std::vector<Glyph>& glyphs, uint16_t key)
{
    int height = glyphs[0].height;
    // Starting with first above last marks "no ink found", in which case the glyphs are left as
    // they are. Otherwise both are inclusive rows: ink in rows 3 to 16 gives a height of 14.
    int first = height, last = -1;
    for (const Glyph& g : glyphs)
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.pixels[static_cast<size_t>(y * g.width + x)] != key) {
                    first = std::min(first, y);
                    last = std::max(last, y);
                }
    if (last < first)
        return;
    for (Glyph& g : glyphs) {
        std::vector<uint16_t> rows(g.pixels.begin() + static_cast<ptrdiff_t>(first * g.width),
                                   g.pixels.begin() + static_cast<ptrdiff_t>((last + 1) * g.width));
        g.pixels = std::move(rows);
        g.height = last - first + 1;
    }
}

// Renders a few sample lines over the recipe's preview background, so the
// look of the font can be judged without starting the game.
void WritePreview(const std::string& path, const std::vector<Glyph>& glyphs, const Recipe& r)
{
    const char* lines[] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789", "abcdefghijklmnopqrstuvwxyz .,:;!?-+*/()",
                           "\xC4\xD6\xDC \xE4\xF6\xFC\xDF \xE9\xE8\xEA\xE7\xF1\xC5\xF8 Score: 001250  Lives: 3",
                           "HOT SEAT GAME  Allow friendly fire"};
    // Any glyph would do here, since all have the same height.
    int lineHeight = glyphs['A'].height + 4;
    int width = 8, height = 8 + 4 * lineHeight;
    for (const char* l : lines) {
        int w = 8;
        // The strings hold Latin-1 bytes, and the cast to uint8_t keeps those above 127 from
        // becoming negative indexes where char is signed.
        for (const char* p = l; *p; ++p)
            w += glyphs[static_cast<uint8_t>(*p)].width + 1;
        width = std::max(width, w + 8);
    }
    std::vector<uint32_t> img(static_cast<size_t>(width * height), r.previewBackground);
    uint16_t key = To555(r.key);
    int y = 6;
    for (const char* l : lines) {
        int x = 6;
        for (const char* p = l; *p; ++p) {
            const Glyph& g = glyphs[static_cast<uint8_t>(*p)];
            for (int gy = 0; gy < g.height; ++gy)
                for (int gx = 0; gx < g.width; ++gx) {
                    uint16_t v = g.pixels[static_cast<size_t>(gy * g.width + gx)];
                    if (v == key || x + gx >= width || y + gy >= height)
                        continue;
                    // Widening by a plain shift makes full intensity 248 rather than 255, so the
                    // preview is slightly darker than the recipe's colours.
                    uint32_t rr = ((v >> 10) & 0x1F) << 3, gg = ((v >> 5) & 0x1F) << 3, bb = (v & 0x1F) << 3;
                    img[static_cast<size_t>((y + gy) * width + x + gx)] = (rr << 16) | (gg << 8) | bb;
                }
            x += g.width + 1;
        }
        y += lineHeight;
    }
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (uint32_t v : img) {
        char rgb[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
        out.write(rgb, 3);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage, 1 a failure while working.
    if (argc < 4) {
        std::fprintf(stderr, "usage: fontgen RECIPE FONTDIR OUT.fnh [PREVIEW.ppm]\n");
        return 2;
    }
    Recipe recipe;
    if (!ReadRecipe(argv[1], recipe))
        return 1;

    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    std::string facePath = std::string(argv[2]) + "/" + recipe.face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, facePath.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "fontgen: cannot load %s\n", facePath.c_str());
        return 1;
    }
    // Has to precede the Rasteriser, which reads the scaled metrics in its constructor. A width of
    // 0 means the same as the height.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(recipe.size));

    Rasteriser rast(recipe, face);
    std::vector<Glyph> glyphs(256);
    for (int code = 0; code < 256; ++code) {
        // ISO-8859-1 maps one to one onto the first 256 Unicode code points.
        if (!IsPrintable(code) || !rast.Render(static_cast<uint32_t>(code), glyphs[static_cast<size_t>(code)]))
            glyphs[static_cast<size_t>(code)] = rast.Blank();
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    CropRows(glyphs, To555(recipe.key));

    // A fixed 32-byte header: the tag without its terminator from byte 0, the glyph count at 23
    // and 24 with the low byte first, the common height at 25, and zeros elsewhere. For 256 glyphs
    // the count bytes are 0 and 1.
    std::vector<uint8_t> file(32, 0);
    const char tag[] = "Brassy bitmap font";
    std::copy(tag, tag + sizeof(tag) - 1, file.begin());
    file[23] = static_cast<uint8_t>(glyphs.size() & 0xFF);
    file[24] = static_cast<uint8_t>(glyphs.size() >> 8);
    file[25] = static_cast<uint8_t>(glyphs[0].height);
    // Records follow in code order without an index. Their sizes vary with the width, so a reader
    // has to walk through them from the start.
    for (const Glyph& g : glyphs) {
        AppendLE16(file, static_cast<uint16_t>(g.width));
        AppendLE16(file, static_cast<uint16_t>(g.height));
        for (uint16_t p : g.pixels)
            AppendLE16(file, p);
    }
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", argv[3]);
        return 1;
    }
    if (argc > 4)
        WritePreview(argv[4], glyphs, recipe);
    return 0;
}
