#include "platform/headless/HeadlessClock.h"

#include <vector>

namespace platform {

namespace {

// No device: the mix is pulled on the main thread as the virtual clock moves
// on, exactly as much as a real device would have asked for in that time.
class HeadlessAudio : public IAudio {
public:
    ~HeadlessAudio() override { Close(); }

    bool Open(int rate, AudioCallback callback, void* user) override
    {
        Close();
        if (rate <= 0 || !callback)
            return false;
        rate_ = rate;
        callback_ = callback;
        user_ = user;
        listener_ = headless::AddAdvanceListener([this](uint64_t from, uint64_t to) { Pull(from, to); });
        return true;
    }

    void Close() override
    {
        if (listener_) {
            headless::RemoveAdvanceListener(listener_);
            listener_ = 0;
        }
        callback_ = nullptr;
    }

    bool IsOpen() const override { return callback_ != nullptr; }
    int Rate() const override { return rate_; }
    void Lock() override {}
    void Unlock() override {}

private:
    void Pull(uint64_t from, uint64_t to)
    {
        if (!callback_)
            return;
        // Whole frames owed up to `to`, counted from the start of the clock.
        uint64_t owedTo = to * static_cast<uint64_t>(rate_) / 1000;
        uint64_t owedFrom = from * static_cast<uint64_t>(rate_) / 1000;
        uint64_t frames = owedTo - owedFrom;
        while (frames > 0) {
            int chunk = static_cast<int>(frames > 4096 ? 4096 : frames);
            buffer_.assign(static_cast<size_t>(chunk) * 2, 0);
            callback_(user_, buffer_.data(), chunk);
            frames -= static_cast<uint64_t>(chunk);
        }
    }

    int rate_ = 44100;
    AudioCallback callback_ = nullptr;
    void* user_ = nullptr;
    int listener_ = 0;
    std::vector<int16_t> buffer_;
};

}  // namespace

std::unique_ptr<IAudio> CreateHeadlessAudio()
{
    return std::make_unique<HeadlessAudio>();
}

}  // namespace platform
