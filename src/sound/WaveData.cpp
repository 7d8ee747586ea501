/*
 * Checks a fixed 44-byte WAV header and turns the sample bytes behind it into floats. DecodeWave
 * takes the whole file from memory, while ReadWave pulls it from a callback; both go through
 * ParseWaveHeader first and end in Decode. A refusal at any stage comes out as nullptr.
 */
#include "sound/WaveData.h"

#include "util/Bytes.h"

#include <algorithm>
#include <cstring>

namespace sound {

namespace {

bool Tag(const uint8_t* p, const char* tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

std::shared_ptr<const WaveData> Decode(const WaveFormat& format, const uint8_t* bytes, size_t size)
{
    auto wave = std::make_shared<WaveData>();
    wave->format = format;
    // A trailing partial frame is dropped: 10 bytes at 4 per frame make 2 frames.
    wave->frames = static_cast<int>(size / static_cast<size_t>(format.blockAlign));
    if (wave->frames <= 0)
        return nullptr;
    size_t count = static_cast<size_t>(wave->frames) * static_cast<size_t>(format.channels);
    wave->samples.resize(count);
    if (format.bitsPerSample == 8) {
        // 8-bit WAV samples are unsigned around 128.
        for (size_t i = 0; i < count; ++i)
            wave->samples[i] = (static_cast<int>(bytes[i]) - 128) / 128.0f;
    } else {
        // The cast to int16_t restores the sign: bytes 00 80 read as 0x8000, become -32768 and
        // give -1.0.
        for (size_t i = 0; i < count; ++i)
            wave->samples[i] = static_cast<int16_t>(GetLE16(bytes + 2 * i)) / 32768.0f;
    }
    return wave;
}

}  // namespace

bool ParseWaveHeader(const uint8_t* h, size_t size, WaveFormat& format)
{
    if (!h || size < kWaveHeaderSize)
        return false;
    if (!Tag(h, "RIFF") || !Tag(h + 8, "WAVE") || !Tag(h + 12, "fmt ") || GetLE32(h + 16) != 16 ||
        !Tag(h + 36, "data"))
        return false;
    // The format tag (h + 20) and byte rate (h + 28) are not trusted: the
    // samples are always taken as PCM and the rate follows from the rest.
    WaveFormat f;
    f.channels = GetLE16(h + 22);
    uint32_t rate = GetLE32(h + 24);
    f.blockAlign = GetLE16(h + 32);
    f.bitsPerSample = GetLE16(h + 34);
    f.dataBytes = GetLE32(h + 40);
    if (f.channels != 1 && f.channels != 2)
        return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
        return false;
    // Decode divides by blockAlign and steps through the samples by channel count and width, so
    // they must agree: 16-bit stereo needs 4.
    if (f.blockAlign != f.channels * f.bitsPerSample / 8)
        return false;
    // Compared while still unsigned; as an int, a rate of 2^31 or more would not keep its value.
    if (rate < static_cast<uint32_t>(kMinFrequency) || rate > static_cast<uint32_t>(kMaxFrequency))
        return false;
    f.sampleRate = static_cast<int>(rate);
    if (f.dataBytes < static_cast<uint32_t>(f.blockAlign) || f.dataBytes > kMaxWaveDataBytes)
        return false;
    // Written only after the last check, so a refused header leaves the caller's format untouched.
    format = f;
    return true;
}

std::shared_ptr<const WaveData> DecodeWave(const uint8_t* data, size_t size)
{
    WaveFormat format;
    if (!ParseWaveHeader(data, size, format))
        return nullptr;
    // The header check has ensured at least 44 bytes, so the subtraction cannot wrap. Bytes beyond
    // the data chunk are ignored.
    if (size - kWaveHeaderSize < format.dataBytes)
        return nullptr;
    return Decode(format, data + kWaveHeaderSize, format.dataBytes);
}

std::shared_ptr<const WaveData> ReadWave(const ReadBytes& read)
{
    uint8_t header[kWaveHeaderSize];
    if (read(header, sizeof header) != sizeof header)
        return nullptr;
    WaveFormat format;
    if (!ParseWaveHeader(header, sizeof header, format))
        return nullptr;
    // Grow with the bytes that really arrive, so a size field that promises
    // more than the stream holds costs no more than the stream itself.
    std::vector<uint8_t> bytes;
    constexpr size_t kChunk = 64 * 1024;
    while (bytes.size() < format.dataBytes) {
        size_t want = std::min<size_t>(kChunk, format.dataBytes - bytes.size());
        size_t old = bytes.size();
        bytes.resize(old + want);
        // A short read counts as the end of the data, so a source must fill each request
        // completely.
        if (read(bytes.data() + old, want) != want)
            return nullptr;
    }
    return Decode(format, bytes.data(), bytes.size());
}

}  // namespace sound
