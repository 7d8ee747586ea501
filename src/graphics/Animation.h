#pragma once
// CAnimation: an ordered list of CImage frames, each shown for its own time,
// and a current position. AdvanceAnimation is the player that steps a frame
// index through an animation as time passes, by the animation's mode bits.

#include "graphics/Image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGfxPage;

// Playback mode bits of an animation.
enum : int {
    ANIM_FORWARD = 0x01,
    ANIM_WRAP = 0x02,
    ANIM_PINGPONG_FORWARD = 0x04,   // forward, turning to ANIM_PINGPONG_BACKWARD at the last frame
    ANIM_PINGPONG_BACKWARD = 0x08,  // backward, turning to ANIM_PINGPONG_FORWARD at frame 0
    ANIM_BACKWARD = 0x10,
    ANIM_LOOP = ANIM_FORWARD | ANIM_WRAP,  // what every animation of the game uses
};

class CAnimation {
public:
    struct SFrame {
        std::unique_ptr<CImage> image;
        float delay = 0.0f;  // seconds; 0 holds the frame
    };

    explicit CAnimation(int mode = ANIM_LOOP) : mode_(mode) {}
    CAnimation(const CAnimation&) = delete;
    CAnimation& operator=(const CAnimation&) = delete;
    ~CAnimation() { Clear(); }

    // Appends a frame; 0 (and nothing added) for a null image, else 1.
    int AddFrame(std::unique_ptr<CImage> image, float delay);
    // Drops every frame; position and mode become 0.
    void Clear();
    // Logs and keeps the position when the index is not a frame.
    void SetPosition(unsigned index);
    unsigned GetPosition() const { return position_; }
    // Draws the current frame with PutImage; 0 when there is none.
    int PutAnimation(CGfxPage& page, int x, int y, int mode = 0, CImage* mask = nullptr);
    // Writes an animation file (type 8); 0 when the file cannot be created.
    int Save(const std::string& path) const;

    size_t GetFrameCount() const { return frames_.size(); }
    // The frame's image or delay; nullptr / 0 outside the list.
    CImage* GetImage(size_t index) const { return index < frames_.size() ? frames_[index].image.get() : nullptr; }
    float GetDelay(size_t index) const { return index < frames_.size() ? frames_[index].delay : 0.0f; }
    int GetMode() const { return mode_; }
    void SetMode(int mode) { mode_ = mode; }

private:
    unsigned position_ = 0;
    std::vector<SFrame> frames_;
    int mode_ = 0;
};

// One user of an animation: the frame it shows and how long it has shown it.
struct CAnimationPlayer {
    int frame = 0;
    float time = 0.0f;  // seconds spent in the frame
    CAnimation* animation = nullptr;
};

// Moves the frame on by `seconds`. Back-and-forth animations turn by
// rewriting the animation's stored mode. Nothing happens without an
// animation, without frames or when the frame index is not one of them.
void AdvanceAnimation(CAnimation* animation, int& frame, float& time, float seconds);
inline void AdvanceAnimation(CAnimationPlayer& player, float seconds) {
    AdvanceAnimation(player.animation, player.frame, player.time, seconds);
}
