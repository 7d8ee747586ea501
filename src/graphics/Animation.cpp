// Animations and the animation player.

#include "graphics/Animation.h"

#include "graphics/GfxPage.h"
#include "util/DebugLog.h"
#include "util/Stream.h"

#include <cstring>

// Takes over the image; a null image is refused with 0, so every stored frame has one when it is
// added.
int CAnimation::AddFrame(std::unique_ptr<CImage> image, float delay) {
    if (!image) return 0;
    frames_.push_back(SFrame{std::move(image), delay});
    return 1;
}

void CAnimation::Clear() {
    // Front to back, as the frames were added.
    for (SFrame& frame : frames_) frame.image.reset();
    frames_.clear();
    position_ = 0;
    mode_ = 0;
}

// An index past the end is logged and the old position stays.
void CAnimation::SetPosition(unsigned index) {
    if (index < frames_.size()) {
        position_ = index;
        return;
    }
    DebugLog("Fehler: Animation.SetPosition Position %lu out of Range.", static_cast<unsigned long>(index));
}

int CAnimation::PutAnimation(CGfxPage& page, int x, int y, int mode, CImage* mask) {
    CImage* image = GetImage(position_);
    if (!image) {
        DebugLog("Fehler: Animation.PutAnimation No Image found.");
        return 0;
    }
    image->PutImage(page, x, y, mode, mask);
    return 1;
}

// Writes a header with the frame count and mode, then for each frame its delay, a zero word and
// its image. The depth in the header is that of the first frame, or 0 without frames. One image
// that fails to save makes the whole save fail.
int CAnimation::Save(const std::string& path) const {
    const bool saved = SaveFileSafely(path, [&](CFile& file) {
        file.WriteU8(8);
        file.WriteU8(frames_.empty() ? 0 : uint8_t(frames_.front().image->GetDepth()));
        file.WriteU32(uint32_t(frames_.size()));
        file.WriteU32(uint32_t(mode_));
        for (const SFrame& frame : frames_) {
            uint32_t bits = 0;
            static_assert(sizeof bits == sizeof frame.delay);
            // Copies the float's bits unchanged, so the delay is stored exactly and not rounded to
            // a whole number.
            std::memcpy(&bits, &frame.delay, sizeof bits);
            file.WriteU32(bits);
            file.WriteU32(0);
            if (!frame.image->SaveAt(&file)) return false;
        }
        return true;
    });
    if (!saved) DebugLog("Fehler: Animation.Save Could'nt save %s.", path.c_str());
    return saved ? 1 : 0;
}

// Frame and time belong to the caller, while the current ping-pong direction is kept in the
// animation's own mode. With delays of 0.1, a time of 0.08 and a step of 0.05, 0.02 finishes the
// frame and the next one starts at 0.03.
void AdvanceAnimation(CAnimation* animation, int& frame, float& time, float seconds) {
    if (!animation || frame < 0 || size_t(frame) >= animation->GetFrameCount()) return;
    const int last = int(animation->GetFrameCount()) - 1;
    float dt = seconds;
    // Delays come from set files: frames far shorter than the step (or below
    // float resolution) must not keep us here. A step crosses at most this
    // many frames; whatever time is left after that is dropped.
    constexpr int kMaxSteps = 4096;
    for (int steps = 0; dt > 0.0f && steps < kMaxSteps; ++steps) {
        const float delay = animation->GetDelay(size_t(frame));
        if (delay <= 0.0f) return;  // a still frame
        if (time + dt < delay) {
            time += dt;
            return;
        }
        dt -= delay - time;
        time = 0.0f;
        const int mode = animation->GetMode();
        if (mode & ANIM_FORWARD) {
            if (frame < last) {
                ++frame;
            } else if (mode & ANIM_WRAP) {
                frame = 0;
            } else {
                return;  // stays on the last frame
            }
        } else if (mode & ANIM_PINGPONG_FORWARD) {
            if (frame < last) ++frame;
            // Turns round on reaching the end, so the end frames are not shown twice: three frames
            // run 0, 1, 2, 1, 0, 1.
            if (frame >= last) animation->SetMode((mode & ~ANIM_PINGPONG_FORWARD) | ANIM_PINGPONG_BACKWARD);
        } else if (mode & ANIM_PINGPONG_BACKWARD) {
            if (frame > 0) --frame;
            if (frame <= 0) animation->SetMode((mode & ~ANIM_PINGPONG_BACKWARD) | ANIM_PINGPONG_FORWARD);
        } else if (mode & ANIM_BACKWARD) {
            if (frame > 0) {
                --frame;
            } else if (mode & ANIM_WRAP) {
                frame = last;
            } else {
                return;
            }
        } else {
            return;  // no direction: the frame stays
        }
    }
}
