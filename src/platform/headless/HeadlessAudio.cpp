#include "platform/headless/HeadlessAudio.h"

#include "platform/headless/HeadlessClock.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {

namespace headless {

namespace {

// Writes the mix as a WAV file; the sizes in the header are patched when the
// capture ends and once per second of audio, so an interrupted run still
// leaves a readable file.
class Capture {
public:
    ~Capture() { End(); }

    bool Begin(const std::string& path)
    {
        End();
        if (path.empty())
            return true;
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_)
            return false;
        frames_ = 0;
        sinceHeader_ = 0;
        rate_ = 0;
        return WriteHeader();
    }

    void End()
    {
        if (!file_)
            return;
        WriteHeader();
        std::fclose(file_);
        file_ = nullptr;
    }

    bool Active() const { return file_ != nullptr; }

    void Flush()
    {
        if (file_)
            WriteHeader();
    }

    void Write(const int16_t* samples, int frames, int rate)
    {
        if (!file_ || frames <= 0)
            return;
        // The header's 32-bit sizes end the file a little under 4 GiB.
        constexpr uint64_t kMaxFrames = (0xFFFFFFFFull - 36) / 4;
        uint64_t room = kMaxFrames - frames_;
        if (room == 0)
            return;
        if (static_cast<uint64_t>(frames) > room)
            frames = static_cast<int>(room);
        if (rate_ == 0)
            rate_ = rate;
        uint8_t bytes[4 * 1024];
        int done = 0;
        while (done < frames) {
            int n = frames - done > 1024 ? 1024 : frames - done;
            for (int i = 0; i < 2 * n; ++i) {
                uint16_t v = static_cast<uint16_t>(samples[2 * done + i]);
                bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
                bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
            }
            std::fwrite(bytes, 1, static_cast<size_t>(4 * n), file_);
            done += n;
        }
        frames_ += static_cast<uint64_t>(frames);
        sinceHeader_ += static_cast<uint64_t>(frames);
        if (sinceHeader_ >= static_cast<uint64_t>(rate_)) {
            sinceHeader_ = 0;
            WriteHeader();
        }
    }

private:
    static void Put16(uint8_t* p, uint32_t v)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    static void Put32(uint8_t* p, uint32_t v)
    {
        Put16(p, v & 0xFFFF);
        Put16(p + 2, v >> 16);
    }

    bool WriteHeader()
    {
        uint32_t rate = rate_ > 0 ? static_cast<uint32_t>(rate_) : 44100;
        uint32_t dataBytes = static_cast<uint32_t>(frames_ * 4);
        uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
        Put32(h + 4, 36 + dataBytes);
        Put32(h + 16, 16);
        Put16(h + 20, 1);          // PCM
        Put16(h + 22, 2);          // stereo
        Put32(h + 24, rate);
        Put32(h + 28, rate * 4);   // byte rate
        Put16(h + 32, 4);          // block align
        Put16(h + 34, 16);         // bits per sample
        h[36] = 'd';
        h[37] = 'a';
        h[38] = 't';
        h[39] = 'a';
        Put32(h + 40, dataBytes);
        long end = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
        bool ok = std::fwrite(h, 1, sizeof h, file_) == sizeof h;
        if (end > static_cast<long>(sizeof h))
            std::fseek(file_, end, SEEK_SET);
        std::fflush(file_);
        return ok;
    }

    std::FILE* file_ = nullptr;
    uint64_t frames_ = 0;
    uint64_t sinceHeader_ = 0;
    int rate_ = 0;
};

Capture& TheCapture()
{
    static Capture capture;
    return capture;
}

}  // namespace

bool CaptureAudioTo(const std::string& path)
{
    return TheCapture().Begin(path);
}

}  // namespace headless

namespace {

// No device: the mix is pulled on the main thread as the virtual clock moves
// on, in blocks of the size a real device asks for, and never more than the
// time that has passed. Before the mix changes (CatchUp) the rest of the time
// owed is rendered, so every sound still starts at the frame it would have
// started at had the mix been pulled at every step of the clock. Without a
// capture nobody hears the mix, and the pull says so (a null buffer): a
// headless run then pays for the passing of time, not for synthesis.
class HeadlessAudio : public IAudio {
public:
    // What the window's audio device asks for per callback.
    static constexpr uint64_t kBlockFrames = 1024;

    ~HeadlessAudio() override { Close(); }

    bool Open(int rate, AudioCallback callback, void* user) override
    {
        Close();
        if (rate <= 0 || !callback)
            return false;
        rate_ = rate;
        callback_ = callback;
        user_ = user;
        nowMs_ = platform::GetTickCount();
        rendered_ = FramesAt(nowMs_);
        listener_ = headless::AddAdvanceListener([this](uint64_t, uint64_t to) { Pull(to, false); });
        if (const char* path = std::getenv("BRASSY_AUDIO_WAV"); path && *path && !headless::TheCapture().Active())
            headless::CaptureAudioTo(path);
        return true;
    }

    void Close() override
    {
        if (listener_) {
            headless::RemoveAdvanceListener(listener_);
            listener_ = 0;
        }
        if (callback_)
            headless::TheCapture().Flush();
        callback_ = nullptr;
    }

    bool IsOpen() const override { return callback_ != nullptr; }
    int Rate() const override { return rate_; }
    void Lock() override {}
    void Unlock() override {}
    void CatchUp() override { Pull(nowMs_, true); }

private:
    uint64_t FramesAt(uint64_t ms) const { return ms * static_cast<uint64_t>(rate_) / 1000; }

    // Renders what is owed up to `to` ms: whole blocks, or everything when
    // `all`. Never re-entered: the callback itself takes the output's lock.
    void Pull(uint64_t to, bool all)
    {
        nowMs_ = to;
        if (!callback_ || pulling_)
            return;
        pulling_ = true;
        const uint64_t owedTo = FramesAt(to);
        while (owedTo > rendered_) {
            uint64_t frames = owedTo - rendered_;
            if (!all) {
                if (frames < kBlockFrames)
                    break;
                frames = kBlockFrames;
            }
            const int chunk = static_cast<int>(frames > 4096 ? 4096 : frames);
            if (headless::TheCapture().Active()) {
                buffer_.assign(static_cast<size_t>(chunk) * 2, 0);
                callback_(user_, buffer_.data(), chunk);
                headless::TheCapture().Write(buffer_.data(), chunk, rate_);
            } else {
                callback_(user_, nullptr, chunk);
            }
            rendered_ += static_cast<uint64_t>(chunk);
        }
        pulling_ = false;
    }

    int rate_ = 44100;
    AudioCallback callback_ = nullptr;
    void* user_ = nullptr;
    int listener_ = 0;
    uint64_t rendered_ = 0;  // frames rendered, counted from the start of the clock
    uint64_t nowMs_ = 0;     // the clock as last seen
    bool pulling_ = false;
    std::vector<int16_t> buffer_;
};

}  // namespace

std::unique_ptr<IAudio> CreateHeadlessAudio()
{
    return std::make_unique<HeadlessAudio>();
}

}  // namespace platform
