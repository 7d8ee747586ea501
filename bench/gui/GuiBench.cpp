// The desktop's full draw pass over a 640 × 480 screen of 30 widgets.

#include "graphics/Font.h"
#include "graphics/GfxPage.h"
#include "gui/Desktop.h"
#include "gui/ListWidgets.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Builds a font and a screen full of widgets by hand, then times one update and one draw of the
// whole desktop per iteration. MakeFont supplies the glyphs, so no font file is needed. The
// desktop gets plain pointers to the font and the page, which are declared before it and therefore
// outlive it. Widgets are handed over by unique_ptr, and the pointers that Add returns are used
// only to fill them.
std::unique_ptr<CFont> MakeFont()
{
    auto font = std::make_unique<CFont>(true);
    font->SetFixed(7, 12);
    // Codes 33 to 126 get a glyph. The space has none, though the captions contain spaces.
    for (int c = 33; c < 127; ++c) {
        auto glyph = std::make_unique<CImage>(7, 12, 16);
        // A hollow box per character, keyed inside, like a thin letter.
        glyph->SetColorKey(0xFF00FF);
        // The key is set as a 24-bit colour but stored pixels are 16-bit, so the inside must be
        // filled with the raw form to match it.
        const uint32_t key = glyph->GetRawColorKey();
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 7; ++x) {
                // The border takes 34 of the 84 pixels; the other 50 are key.
                const uint32_t v = (x == 0 || y == 0 || x == 6 || y == 11) ? 0x0010 : key;
                uint8_t* p = glyph->GetData() + y * glyph->GetRowSize() + x * 2;
                // Pixels are stored low byte first.
                p[0] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
            }
        // Compress comes after the last pixel is written, since the run list describes the
        // finished picture.
        glyph->Compress();
        font->SetGlyph(uint8_t(c), std::move(glyph));
    }
    return font;
}

void BM_DrawScreenOf30Widgets(benchmark::State& state)
{
    platform::UseHeadless();
    CInputManager input;
    input.Init(false);
    auto font = MakeFont();
    CWinGPage page;
    page.Create(640, 480, 16);
    CGuiDesktop desktop(input);
    desktop.SetDefaultFont(font.get());
    desktop.SetPage(&page);
    auto* screen = desktop.Add(std::make_unique<CScreen>(0, 0, 640, 480, 1));
    // The ids count up from 10, so no two widgets below share one.
    int id = 10;
    for (int i = 0; i < 10; ++i)
        screen->Add(std::make_unique<CButton>(10, 10 + i * 30, 120, 24, "Button " + std::to_string(i), id++));
    for (int i = 0; i < 6; ++i)
        screen->Add(std::make_unique<CCheckBox>(140, 10 + i * 30, 150, 20, "Option " + std::to_string(i), id++));
    for (int i = 0; i < 6; ++i) {
        auto* edit = screen->Add(std::make_unique<CEdit>(300, 10 + i * 30, 150, 22, 0, id++));
        edit->SetCaption("Some text " + std::to_string(i));
    }
    for (int i = 0; i < 4; ++i)
        screen->Add(std::make_unique<CLabel>(140, 200 + i * 24, 200, 20, "Label " + std::to_string(i), 13, id++));
    auto* list = screen->Add(std::make_unique<CListCtrl>(460, 10, 170, 200, LCS_HEADER, id++));
    list->AddColumn("Name", -1, 12);
    list->AddColumn("Score", 50, 14);
    for (int i = 0; i < 30; ++i)
        list->AddRow("Player " + std::to_string(i), i);
    auto* box = screen->Add(std::make_unique<CListBox>(460, 220, 170, 120, LS_MOUSESELECT, id++));
    for (int i = 0; i < 20; ++i)
        box->AddItem("Item " + std::to_string(i), i);
    auto* combo = screen->Add(std::make_unique<CComboBox>(300, 200, 150, 20, screen, id++));
    combo->AddItem("One", 1);
    screen->Add(std::make_unique<CSlider>(300, 240, 150, 20, SS_HORIZONTAL, id++));
    for (auto _ : state) {
        // The fixed step makes each iteration advance the widgets equally, however fast the
        // machine is. The measured time includes this update as well as the draw.
        desktop.UpdateAll(0.016f);
        desktop.DrawAll();
        benchmark::DoNotOptimize(page.GetPixels());
    }
}
BENCHMARK(BM_DrawScreenOf30Widgets);

}  // namespace
