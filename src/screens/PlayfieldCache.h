#pragma once
// The part of a level's picture that stays still from frame to frame: the
// backdrop, the side bar, the tiles and the notes and stars lying on them. It
// is drawn once into a page of its own in the page's pixel format and copied
// into the page every frame; only a cell whose look changed (a note taken or
// put back, the next frame of the note animation, an edit) is drawn again,
// into the kept page.
//
// The cache only keeps what it can vouch for. When the backdrop has holes
// (what shows through them is whatever the page held before, so no kept
// picture is right), when a cell's picture is larger than its cell, or on a
// page of another kind, it draws the way it always did.

#include <cstdint>
#include <memory>
#include <vector>

class CGfxPage;
class CImage;
class CLevel;

class CPlayfieldCache {
public:
    CPlayfieldCache();
    ~CPlayfieldCache();
    CPlayfieldCache(const CPlayfieldCache&) = delete;
    CPlayfieldCache& operator=(const CPlayfieldCache&) = delete;

    // Puts the still layer of `level` into the page, as DrawStillLayer does.
    void Draw(CGfxPage& page, CLevel& level);

    // What one cell shows: its tile, and the overlay frame once for a note
    // and once for a star (null where nothing is drawn).
    struct Look {
        CImage* tile = nullptr;
        CImage* note = nullptr;
        CImage* star = nullptr;
        bool operator==(const Look&) const = default;
    };

private:
    class Page;

    // Whether the kept page can stand for the still layer on this page.
    bool Fits(const CGfxPage& page, const CLevel& level) const;
    // Draws everything afresh into the kept page and copies it into the page.
    void Rebuild(CGfxPage& page, CLevel& level);

    std::unique_ptr<Page> cache_;
    std::vector<Look> looks_;
    std::vector<Look> now_;
    int columns_ = 0, rows_ = 0;
    int pageWidth_ = 0, pageHeight_ = 0, pageDepth_ = 0;
    uint32_t pageFlags_ = 0;
    unsigned generation_ = 0;
    // Whether every picture in the kept page lies inside its cell.
    bool keptCellSized_ = true;
};

// The still layer drawn straight into the page: the backdrop, then each cell's
// tile, note and star in reading order.
void DrawStillLayer(CGfxPage& page, CLevel& level);
