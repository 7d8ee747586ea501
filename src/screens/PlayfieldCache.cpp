#include "screens/PlayfieldCache.h"

#include "app/GameData.h"
#include "game/Level.h"
#include "graphics/GfxPage.h"
#include "graphics/Image.h"
#include "graphics/PixelFormat.h"
#include "screens/LocalGameScreen.h"

#include <cstring>

// A page of the same size, depth and pixel layout as the one drawn to, held
// in memory: pictures drawn into it land exactly as they would in the page,
// and it goes into the page as one copy of rows.
class CPlayfieldCache::Page : public CGfxPage {
public:
    bool MakeLike(const CGfxPage& page)
    {
        if (!SetGeometry(page.GetWidth(), page.GetHeight(), page.GetDepth()))
            return false;
        pixelFlags_ = page.GetPixelFlags();
        return true;
    }

    void CopyInto(CGfxPage& page) const
    {
        const size_t row = static_cast<size_t>(pixfmt::LineSizeForDepth(depth_, width_));
        page.Touch(0, 0, width_ - 1, height_ - 1);
        if (page.GetPitch() == pitch_) {
            std::memcpy(page.GetPixels(), pixels_, static_cast<size_t>(pitch_) * static_cast<size_t>(height_ - 1) + row);
            return;
        }
        for (int y = 0; y < height_; ++y)
            std::memcpy(page.GetPixels() + static_cast<ptrdiff_t>(y) * page.GetPitch(),
                        pixels_ + static_cast<ptrdiff_t>(y) * pitch_, row);
    }
};

namespace {

CImage* FrameImage(const SAnimState& state)
{
    return state.animation ? state.animation->GetImage(static_cast<size_t>(state.frame)) : nullptr;
}

CPlayfieldCache::Look LookOf(const CGameData& data, CLevel& level, int x, int y)
{
    const SLevelCell& cell = level.Cell(x, y);
    CPlayfieldCache::Look look;
    if (cell.tile >= 0 && cell.tile < CGameData::kTiles)
        look.tile = data.tileImages[static_cast<size_t>(cell.tile)];
    if (cell.flags & (CELL_NOTE | CELL_STAR)) {
        CImage* overlay = FrameImage(level.m_overlay.Get(x, y).anim);
        if (cell.flags & CELL_NOTE)
            look.note = overlay;
        if (cell.flags & CELL_STAR)
            look.star = overlay;
    }
    return look;
}

void DrawLook(CGfxPage& page, const CPlayfieldCache::Look& look, int px, int py)
{
    for (CImage* image : {look.tile, look.note, look.star})
        if (image)
            image->PutImage(page, px, py, PUT_AUTO);
}

// Whether the picture stays inside the cell it is drawn at.
bool InsideCell(const CImage* image)
{
    return !image || (image->GetWidth() <= kTileSize && image->GetHeight() <= kTileSize);
}

}  // namespace

void DrawStillLayer(CGfxPage& page, CLevel& level)
{
    DrawBackdrop(page);
    const CGameData& data = GameData();
    for (int y = 0; y < level.Height(); ++y)
        for (int x = 0; x < level.Width(); ++x)
            DrawLook(page, LookOf(data, level, x, y), x * kTileSize, y * kTileSize);
}

CPlayfieldCache::CPlayfieldCache() = default;
CPlayfieldCache::~CPlayfieldCache() = default;

bool CPlayfieldCache::Fits(const CGfxPage& page, const CLevel& level) const
{
    return cache_ && generation_ == GameData().pictureGeneration && pageWidth_ == page.GetWidth() &&
           pageHeight_ == page.GetHeight() && pageDepth_ == page.GetDepth() && pageFlags_ == page.GetPixelFlags() &&
           columns_ == level.Width() && rows_ == level.Height();
}

void CPlayfieldCache::Draw(CGfxPage& page, CLevel& level)
{
    const CGameData& data = GameData();
    const CImage* background = data.background.get();
    // Only a backdrop that covers the page with no holes makes the still
    // layer the same whatever the page held before.
    const bool wholePage = page.OriginX == 0 && page.OriginY == 0 && page.GetClipLeft() == 0 &&
                           page.GetClipTop() == 0 && page.GetClipRight() == page.GetWidth() - 1 &&
                           page.GetClipBottom() == page.GetHeight() - 1;
    if (!wholePage || !background || background->GetWidth() < page.GetWidth() ||
        background->GetHeight() < page.GetHeight() || !background->IsOpaque()) {
        cache_.reset();
        DrawStillLayer(page, level);
        return;
    }
    const int columns = level.Width(), rows = level.Height();
    now_.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    bool cellSized = true;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const Look look = LookOf(data, level, x, y);
            cellSized = cellSized && InsideCell(look.tile) && InsideCell(look.note) && InsideCell(look.star);
            now_[static_cast<size_t>(y) * columns + x] = look;
        }
    // A picture that spills over its cell changes its neighbours too, when it
    // comes and when it goes: any change then draws everything again.
    if (!Fits(page, level) || ((!cellSized || !keptCellSized_) && now_ != looks_)) {
        Rebuild(page, level);
        keptCellSized_ = cellSized;
        return;
    }
    // Each changed cell: the backdrop under it and its own pictures, which
    // stay inside it (cellSized), into the kept page; then that into the page.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const size_t at = static_cast<size_t>(y) * columns + x;
            if (now_[at] == looks_[at])
                continue;
            const int left = x * kTileSize, top = y * kTileSize;
            const int right = left + kTileSize - 1, bottom = top + kTileSize - 1;
            DrawBackdrop(*cache_, left, top, right, bottom);
            cache_->SetClip(left, top, right, bottom);
            DrawLook(*cache_, now_[at], left, top);
            cache_->SetClip(-1, -1, -1, -1);
            looks_[at] = now_[at];
        }
    cache_->CopyInto(page);
}

void CPlayfieldCache::Rebuild(CGfxPage& page, CLevel& level)
{
    if (!cache_)
        cache_ = std::make_unique<Page>();
    if (!cache_->MakeLike(page)) {
        cache_.reset();
        DrawStillLayer(page, level);
        return;
    }
    DrawStillLayer(*cache_, level);
    cache_->CopyInto(page);
    looks_ = now_;
    columns_ = level.Width();
    rows_ = level.Height();
    pageWidth_ = page.GetWidth();
    pageHeight_ = page.GetHeight();
    pageDepth_ = page.GetDepth();
    pageFlags_ = page.GetPixelFlags();
    generation_ = GameData().pictureGeneration;
}
