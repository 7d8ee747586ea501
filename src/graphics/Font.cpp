// Bitmap fonts.

#include "graphics/Font.h"

#include "graphics/GfxPage.h"
#include "util/DebugLog.h"
#include "util/Stream.h"

#include <algorithm>

namespace {

constexpr unsigned kHeaderSize = 32;
constexpr unsigned kCountOffset = 23;
constexpr unsigned kGlyphHeaderSize = 4;  // 2-byte width, 2-byte height

}  // namespace

// A, Z, A-umlaut, O-umlaut, U-umlaut, y, g, backslash: the tallest letters,
// accents and descenders a line has to make room for.
const char CFont::kHeightSample[] = "AZ\xC4\xD6\xDCyg\\";

CFont::CFont(bool fixed) : fixed_(fixed) {}

void CFont::FreeGlyphs() {
    for (SGlyph& glyph : glyphs_) glyph = SGlyph{};
}

bool CFont::LoadFNT(const std::string& path, int depth, uint32_t key) {
    CFile file;
    if (!file.Open(path, FILE_READ)) {
        DebugLog("CFont::LoadFNT File not found %s", path.c_str());
        return false;
    }
    FreeGlyphs();
    uint8_t header[kHeaderSize] = {};
    file.Read(header, kHeaderSize);
    const unsigned count = unsigned(header[kCountOffset]) | (unsigned(header[kCountOffset + 1]) << 8);
    width_ = height_ = 0;
    const long size = long(file.GetSize());
    for (unsigned i = 0; i < count; ++i) {
        // The count comes from the file: once the data runs out there are no
        // more glyphs, whatever the header claims (a glyph cut short keeps
        // its missing pixels zero).
        const long position = file.Seek(0, SEEK_ORIGIN_CURRENT);
        if (position < 0 || size - position < long(kGlyphHeaderSize)) break;
        auto image = std::make_unique<CImage>();
        if (!image->LoadBTNAt(&file, depth)) break;
        width_ = std::max(width_, image->GetWidth());
        height_ = std::max(height_, image->GetHeight());
        image->SetColorKey(key);
        image->Compress();
        glyphs_[i % 256].image = std::move(image);
    }
    yOffset_ = 0;
    fixed_ = false;
    return true;
}

int CFont::Advance(const SGlyph& glyph) const {
    // A fixed font keeps its columns: every character takes a cell, also one
    // the font has no picture for (as GetTextWidth counts it).
    if (fixed_) return spacing_ + width_;
    return glyph.image ? glyph.image->GetWidth() + spacing_ : 0;
}

bool CFont::DrawText(CGfxPage& page, int x, int y, const char* text, int mode, CImage* mask) {
    if (!text) return false;
    int pen = x;
    for (const char* p = text; *p; ++p) {
        const SGlyph& glyph = glyphs_[static_cast<uint8_t>(*p)];
        if (glyph.image) {
            int glyphMode = mode;
            if (mode == PUT_AUTO) glyphMode = glyph.image->HasRunList() ? PUT_AUTO : PUT_TRANSPARENT;
            glyph.image->PutImage(page, pen + glyph.x, y + yOffset_ + glyph.y, glyphMode, mask);
        }
        pen += Advance(glyph);
    }
    return true;
}

int CFont::GetTextWidth(const char* text) {
    if (!text || !*text) return 0;
    int sum = 0;
    for (const char* p = text; *p; ++p) sum += Advance(glyphs_[static_cast<uint8_t>(*p)]);
    return sum == 0 ? 0 : sum - spacing_;
}

std::string CFont::FitText(const std::string& text, int width) {
    if (GetTextWidth(text) <= width) return text;
    std::string dots = "...";
    while (!dots.empty() && GetTextWidth(dots) > width) dots.pop_back();
    std::string kept = text;
    while (!kept.empty() && GetTextWidth(kept + dots) > width) kept.pop_back();
    // No dangling space before the dots.
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    return kept + dots;
}

int CFont::GetTextHeight(const char* text) {
    if (!text) text = kHeightSample;
    int height = 0;
    for (const char* p = text; *p; ++p) {
        const SGlyph& glyph = glyphs_[static_cast<uint8_t>(*p)];
        if (glyph.image) height = std::max(height, glyph.image->GetHeight());
    }
    return height;
}

void CFont::SetFixed(int width, int height) {
    FreeGlyphs();
    fixed_ = true;
    width_ = width;
    height_ = height;
}

void CFont::SetGlyph(uint8_t character, std::unique_ptr<CImage> image) {
    if (fixed_ && image) width_ = std::max(width_, image->GetWidth());
    glyphs_[character].image = std::move(image);
}

void CFont::SetGlyphOffset(uint8_t character, int x, int y) {
    glyphs_[character].x = x;
    glyphs_[character].y = y;
}
