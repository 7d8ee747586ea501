#pragma once
// Watches the player's input while a screen is up: any key, button, click,
// typed character or wheel notch counts, and a mouse move when asked. The
// title counts the time since the last one (attract mode); the demo ends at
// the first key or click.

#include "input/InputManager.h"

class CInputActivity : private CInputListener {
public:
    explicit CInputActivity(bool movesCount) : movesCount_(movesCount) {}
    ~CInputActivity() override { Stop(); }
    CInputActivity(const CInputActivity&) = delete;
    CInputActivity& operator=(const CInputActivity&) = delete;

    // Listens from now on, the idle time at 0 and nothing seen yet.
    void Start();
    void Stop();
    // As if input came now.
    void Reset() { idle_ = 0.0f; }
    // Frame time passes.
    void Update(float seconds) { idle_ += seconds; }
    float IdleSeconds() const { return idle_; }
    // Input came since Start.
    bool Seen() const { return seen_; }

private:
    bool OnInputEvent(const InputEvent& event) override;

    bool movesCount_;
    // The game's input layer, listened to from Start to Stop.
    CInputManager* input_ = nullptr;
    bool listening_ = false;
    bool seen_ = false;
    float idle_ = 0.0f;
    // Where the mouse was last seen; -1 before the first report, which only
    // tells where it is.
    int mouseX_ = -1;
    int mouseY_ = -1;
};
