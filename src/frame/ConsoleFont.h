#pragma once
// The console's glyph cache: one small image per character code 1 to 255,
// rendered once from the frame's own 5 x 7 letters at twice their size,
// white over a dark shadow on an opaque black cell, so the console reads on
// any picture.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CGfxPage;
class CImage;

class CConsoleGlyphs {
public:
    static constexpr int kCellWidth = 12;
    static constexpr int kCellHeight = 15;

    CConsoleGlyphs();
    ~CConsoleGlyphs();

    // Renders every glyph at the given page depth.
    bool Create(int depth);
    void Clear();
    bool Empty() const { return !glyphs_[' ']; }
    const CImage* Glyph(unsigned char code) const { return glyphs_[code].get(); }

    // Draws the text with its top-left corner at (x, y); returns the x after it.
    int DrawText(CGfxPage& page, int x, int y, const std::string& text);

    // The 7 rows of a letter (bit 4 is the leftmost pixel), or null for a
    // code without one (drawn as an empty cell).
    static const uint8_t* Rows(unsigned char code);

private:
    std::array<std::unique_ptr<CImage>, 256> glyphs_;
};
