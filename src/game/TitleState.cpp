/*
 * Paints the whole page black; without a page nothing happens.
 */
#include "game/TitleState.h"

#include "graphics/GfxPage.h"

void CTitleState::Draw(CGfxPage* page)
{
    if (page)
        page->FillBox(0, 0, page->GetWidth() - 1, page->GetHeight() - 1, 0, true);
}
