#include "screens/PlayfieldCache.h"

#include "app/GameData.h"
#include "game/Level.h"
#include "graphics/GfxPage.h"
#include "graphics/Image.h"
#include "screens/LocalGameScreen.h"

namespace {

CImage* FrameImage(const SAnimState& state)
{
    return state.animation ? state.animation->GetImage(static_cast<size_t>(state.frame)) : nullptr;
}

CPlayfieldCache::Look LookOf(CLevel& level, int x, int y)
{
    CGameData& data = GameData();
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
    for (int y = 0; y < level.Height(); ++y)
        for (int x = 0; x < level.Width(); ++x)
            DrawLook(page, LookOf(level, x, y), x * kTileSize, y * kTileSize);
}

CPlayfieldCache::CPlayfieldCache() = default;
CPlayfieldCache::~CPlayfieldCache() = default;

bool CPlayfieldCache::Fits(const CGfxPage& page, const CLevel& level) const
{
    return image_ && generation_ == GameData().pictureGeneration && pageWidth_ == page.GetWidth() &&
           pageHeight_ == page.GetHeight() && pageDepth_ == page.GetDepth() && pageFlags_ == page.GetPixelFlags() &&
           columns_ == level.Width() && rows_ == level.Height();
}

void CPlayfieldCache::Draw(CGfxPage& page, CLevel& level)
{
    const CImage* background = GameData().background.get();
    // Only a backdrop that covers the page with no holes makes the still
    // layer the same whatever the page held before.
    const bool wholePage = page.OriginX == 0 && page.OriginY == 0 && page.GetClipLeft() == 0 &&
                           page.GetClipTop() == 0 && page.GetClipRight() == page.GetWidth() - 1 &&
                           page.GetClipBottom() == page.GetHeight() - 1;
    if (!wholePage || !background || background->GetWidth() < page.GetWidth() ||
        background->GetHeight() < page.GetHeight() || !background->IsOpaque()) {
        image_.reset();
        DrawStillLayer(page, level);
        return;
    }
    const int columns = level.Width(), rows = level.Height();
    now_.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    bool cellSized = true;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const Look look = LookOf(level, x, y);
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
    image_->PutImage(page, 0, 0, 0);
    // Each changed cell: the backdrop under it and its own pictures, which
    // stay inside it (cellSized), then into the kept image.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const size_t at = static_cast<size_t>(y) * columns + x;
            if (now_[at] == looks_[at])
                continue;
            const int left = x * kTileSize, top = y * kTileSize;
            const int right = left + kTileSize - 1, bottom = top + kTileSize - 1;
            DrawBackdrop(page, left, top, right, bottom);
            page.SetClip(left, top, right, bottom);
            DrawLook(page, now_[at], left, top);
            page.SetClip(-1, -1, -1, -1);
            image_->GetImage(page, 0, 0, left, top, right, bottom);
            looks_[at] = now_[at];
        }
}

void CPlayfieldCache::Rebuild(CGfxPage& page, CLevel& level)
{
    DrawStillLayer(page, level);
    if (!image_)
        image_ = std::make_unique<CImage>();
    if (!image_->Init(page.GetWidth(), page.GetHeight(), page.GetDepth()) || !image_->GetImage(page, 0, 0)) {
        image_.reset();
        return;
    }
    looks_ = now_;
    columns_ = level.Width();
    rows_ = level.Height();
    pageWidth_ = page.GetWidth();
    pageHeight_ = page.GetHeight();
    pageDepth_ = page.GetDepth();
    pageFlags_ = page.GetPixelFlags();
    generation_ = GameData().pictureGeneration;
}
