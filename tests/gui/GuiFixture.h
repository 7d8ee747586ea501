/*
 * Supplies the fixture for GUI tests: a desktop on a 320 x 240 page in memory, driven by made-up
 * input. Mouse and Hold send window events through the input manager, while Key and Type hand
 * GuiEvents straight to the desktop. A Recorder, attached in SetUp, collects notifications in
 * order of arrival for tests to query. SetUp selects the headless platform before it touches input
 * or desktop.
 */
#pragma once
// A desktop of its own on an in-memory page, fed with synthetic events, and a
// listener that records every notification it hears.

#include "graphics/Font.h"
#include "graphics/GfxPage.h"
#include "gui/Desktop.h"
#include "gui/ListWidgets.h"
#include "input/InputManager.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

struct Recorder : CGuiListener {
    std::vector<GuiNotification> heard;
    bool OnEvent(const GuiNotification& n) override
    {
        heard.push_back(n);
        return false;
    }
    // Codes heard from `sender` (all senders when null), in order.
    std::vector<uint32_t> Codes(const CComponent* sender = nullptr) const
    {
        std::vector<uint32_t> codes;
        for (const auto& n : heard)
            if (!sender || n.sender == sender)
                codes.push_back(n.code);
        return codes;
    }
    int Count(uint32_t code, const CComponent* sender = nullptr) const
    {
        int count = 0;
        for (const auto& n : heard)
            if (n.code == code && (!sender || n.sender == sender))
                ++count;
        return count;
    }
    // Searches from the newest entry back and returns null if the code was never heard. The
    // pointer leads into `heard`, so the next notification may invalidate it.
    const GuiNotification* Last(uint32_t code) const
    {
        for (auto it = heard.rbegin(); it != heard.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::UseHeadless();
        input.Init(false);
        desktop = std::make_unique<CGuiDesktop>(input);
        // A failure here ends SetUp early, and the test body is then not run.
        ASSERT_TRUE(page.Create(320, 240, 16));
        desktop->SetPage(&page);
        desktop->AddListener(&recorder);
    }

    // Members are destroyed in reverse order, which would take the recorder and page before the
    // desktop. Resetting it here lets it go while both still exist.
    void TearDown() override { desktop.reset(); }

    // A fixed font of 5 × 10 cells, one pixel apart.
    static std::unique_ptr<CFont> MakeFont()
    {
        auto font = std::make_unique<CFont>(true);
        font->SetFixed(5, 10);
        // Covers the printable ASCII characters except the space, 33 to 126.
        for (int c = 33; c < 127; ++c) {
            auto glyph = std::make_unique<CImage>(5, 10, 16);
            font->SetGlyph(uint8_t(c), std::move(glyph));
        }
        return font;
    }

    // Mouse input goes through the input layer, as the window delivers it.
    void Mouse(int x, int y, uint32_t buttons = 0)
    {
        // One event goes out for each button whose state differs from the one held: with 1 held
        // and 0 wanted, button 0 is released.
        const uint32_t held = input.MouseButtons();
        bool sent = false;
        for (int button = 0; button < 2; ++button) {
            const uint32_t bit = 1u << button;
            if ((held ^ buttons) & bit) {
                platform::WindowEvent e;
                e.kind = platform::EventKind::MouseButton;
                e.button = button;
                e.down = (buttons & bit) != 0;
                e.x = x;
                e.y = y;
                input.OnWindowEvent(e);
                sent = true;
            }
        }
        // Button events carry the position themselves, so a move is needed only when no button
        // changed.
        if (!sent) {
            platform::WindowEvent e;
            e.kind = platform::EventKind::MouseMove;
            e.x = x;
            e.y = y;
            input.OnWindowEvent(e);
        }
    }
    void Click(int x, int y)
    {
        // Places the pointer and releases buttons still held, so that the press is a real change.
        Mouse(x, y, 0);
        Mouse(x, y, 1);
        Mouse(x, y, 0);
    }
    void Key(uint16_t key, uint32_t type = GE_KEY_DOWN)
    {
        GuiEvent e;
        e.type = type;
        e.key = key;
        desktop->HandleEvent(e);
    }
    void Type(const std::string& text)
    {
        // unsigned char keeps bytes above 127 from turning negative and widening to 0xFFxx in the
        // 16-bit key.
        for (unsigned char c : text)
            Key(c, GE_CHAR);
    }
    // Holds or releases a key in the input layer (shift, control).
    void Hold(int key, bool down)
    {
        platform::WindowEvent e;
        e.kind = down ? platform::EventKind::KeyDown : platform::EventKind::KeyUp;
        e.key = key;
        input.OnWindowEvent(e);
    }
    CScreen* MakeScreen()
    {
        return desktop->Add(std::make_unique<CScreen>(0, 0, 320, 240, 1));
    }

    CInputManager input;
    std::unique_ptr<CGuiDesktop> desktop;
    CWinGPage page;
    Recorder recorder;
};
