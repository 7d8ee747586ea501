#pragma once
// Sound effect samples as they come from a WAV file. The loader accepts one
// layout only: "RIFF" size "WAVE", a 16-byte "fmt " chunk, then the "data"
// chunk directly behind it. Anything else is refused, as are formats the
// mixer cannot play (mono or stereo, 8 or 16 bits per sample).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sound {

// Size of the fixed header in front of the samples.
constexpr size_t kWaveHeaderSize = 44;
// Largest sample block a sound may have; effects are short, and this keeps a
// hostile size field from asking for an unbounded buffer.
constexpr uint32_t kMaxWaveDataBytes = 64u * 1024u * 1024u;
// Playback and sample rates a sound may use.
constexpr int kMinFrequency = 100;
constexpr int kMaxFrequency = 200000;

struct WaveFormat {
    int channels = 0;        // 1 or 2
    int sampleRate = 0;      // Hz
    int blockAlign = 0;      // bytes per frame
    int bitsPerSample = 0;   // 8 or 16
    uint32_t dataBytes = 0;  // size of the "data" chunk
};

// Checks the 44 header bytes; false when the layout or format is refused.
bool ParseWaveHeader(const uint8_t* header, size_t size, WaveFormat& format);

// Decoded samples, shared by a sound and its duplicates.
struct WaveData {
    WaveFormat format;
    int frames = 0;                // whole frames in the data chunk
    std::vector<float> samples;    // frames * channels, -1 .. 1

    // Bytes of sample data that make up whole frames.
    uint32_t Bytes() const { return static_cast<uint32_t>(frames) * static_cast<uint32_t>(format.blockAlign); }
};

// Reads up to `count` bytes into `buffer`; the number actually read.
using ReadBytes = std::function<size_t(uint8_t* buffer, size_t count)>;

// Reads a whole WAV from memory / from a source of bytes; nullptr when it is
// refused or the sample data is shorter than the header says.
std::shared_ptr<const WaveData> DecodeWave(const uint8_t* data, size_t size);
std::shared_ptr<const WaveData> ReadWave(const ReadBytes& read);

}  // namespace sound
