#pragma once
// CFont: a bitmap font. One small CImage per character code, drawn left to
// right with PutImage. Fonts come from .fnh files (a 32-byte header and one
// BTN block per glyph) or are put together glyph by glyph with SetFixed and
// SetGlyph.

#include "graphics/Image.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CGfxPage;

class CFont {
public:
    struct SGlyph {
        int x = 0;  // added to the pen position when drawn
        int y = 0;
        std::unique_ptr<CImage> image;  // none: the character is not in the font
    };

    explicit CFont(bool fixed = false);
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    virtual ~CFont() = default;

    // Reads a font file; glyph images get `depth` (16 is stored as 15) and the
    // colour key `key` (0xRRGGBB) and are compressed. The font is then
    // proportional. False (and the font untouched) when the file does not open.
    bool LoadFNT(const std::string& path, int depth, uint32_t key);

    // Draws the text with its top left at (x, y). PUT_AUTO draws glyphs with a
    // run list through it and the others keyed; any other mode is passed on.
    // False for a null text.
    bool DrawText(CGfxPage& page, int x, int y, const char* text, int mode = PUT_AUTO, CImage* mask = nullptr);
    bool DrawText(CGfxPage& page, int x, int y, const std::string& text, int mode = PUT_AUTO,
                  CImage* mask = nullptr) {
        return DrawText(page, x, y, text.c_str(), mode, mask);
    }

    // Pixels from the left edge of the first glyph to the right edge of the
    // last one (0 for a null or empty text).
    virtual int GetTextWidth(const char* text);
    int GetTextWidth(const std::string& text) { return GetTextWidth(text.c_str()); }
    // Tallest glyph of the text; a null text measures a sample with accents
    // and descenders so that a line height fits any text.
    virtual int GetTextHeight(const char* text);
    int GetTextHeight(const std::string& text) { return GetTextHeight(text.c_str()); }
    virtual int GetSpacing() { return spacing_; }
    // The text as it fits `width` pixels: whole when it does, otherwise as
    // much of its start as leaves room for "..." after it (only the dots
    // that fit when not even those do).
    std::string FitText(const std::string& text, int width);

    // Drops every glyph and makes the font fixed-width with that cell size.
    void SetFixed(int width, int height);
    // Replaces a character's glyph; a fixed font's cell widens to fit it.
    void SetGlyph(uint8_t character, std::unique_ptr<CImage> image);
    void SetGlyphOffset(uint8_t character, int x, int y);
    const SGlyph& GetGlyph(uint8_t character) const { return glyphs_[character]; }

    bool IsFixed() const { return fixed_; }
    int GetHeight() const { return height_; }
    int GetWidth() const { return width_; }
    int GetYOffset() const { return yOffset_; }
    void SetYOffset(int offset) { yOffset_ = offset; }
    void SetSpacing(int spacing) { spacing_ = spacing; }

    // The sample GetTextHeight measures for a null text (ISO-8859-1).
    static const char kHeightSample[];

private:
    void FreeGlyphs();
    // Pen advance after `glyph`; 0 when the character takes no room.
    int Advance(const SGlyph& glyph) const;

    std::array<SGlyph, 256> glyphs_;
    bool fixed_ = false;
    int height_ = 0;
    int width_ = 0;
    int yOffset_ = 0;
    int spacing_ = 1;
};
