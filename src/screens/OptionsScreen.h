#pragma once
// The options screen: music and effects volumes, the image/sound set, and
// the five controls of each of the four players. Every change takes effect
// at once and lands in the configuration, which is written when the program
// ends.

#include "screens/Screen.h"

#include <string>
#include <vector>

class CListCtrl;

class COptionsScreen : public CScreenBase {
public:
    void OnEnter() override;
    void OnLeave() override;
    void Tick() override;
    bool OnGuiEvent(const GuiNotification& notification) override;

    // One tick of waiting for a control to bind: Escape cancels; otherwise
    // the first control pressed since the capture began is bound (presses
    // from before, like the double click that started it, are forgotten).
    // Mouse movement binds only when the mouse has travelled at least
    // kCaptureTravel pixels from where the capture began, so a hand resting
    // on the mouse does not bind "Mouse Left" by a twitch.
    struct CaptureStep {
        enum Kind { Wait, Cancel, Bind } kind = Wait;
        int position = -1;
    };
    struct MouseTravel {
        int dx = 0, dy = 0;                      // page pixels since the capture began
        int left = 0, right = 0, up = 0, down = 0;  // positions of the movement controls
    };
    static constexpr int kCaptureTravel = 40;
    static CaptureStep Capture(bool escapePressed, int firstPress, int escape, const MouseTravel& travel);

    // The key list's row data for a player (0..3) and a control (0..4), and back.
    static int RowData(int player, int control) { return 4 * control + player; }
    static int PlayerOf(int data) { return data % 4; }
    static int ControlOf(int data) { return data / 4; }

    // The sets a data folder offers: (name, description) of each XML file
    // whose first "Set" element stands at the top. Names that would lead the
    // set path out of the data folder are left out.
    struct SetEntry {
        std::string name;
        std::string description;
    };
    static std::vector<SetEntry> FindSets(const std::string& pattern);

    bool IsCapturing() const { return capturing_; }

private:
    void FillSets();
    void FillKeys();
    void EndCapture();
    void ShowVolumes();

    // Tells when the key just bound also serves another control.
    void ShowSharedBinding(int player, int control, int position);
    // What the pad column shows for a binding's code.
    static std::string PadBindingName(int code);

    bool capturing_ = false;
    int captureRow_ = -1;
    int captureX_ = 0, captureY_ = 0;  // where the mouse was when the capture began
    unsigned joystickChanges_ = 0;     // the input layer's count when the list was filled
    std::vector<std::string> setNames_;
    std::vector<std::string> packNames_;  // the level packs offered, in the list's order
    CListCtrl* keys_ = nullptr;
    CListCtrl* sets_ = nullptr;
};
