#pragma once
// Small WAV and MIDI files built in memory for the sound suites.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace soundtest {

inline void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

inline void PutTag(std::vector<uint8_t>& b, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(tag[i]));
}

// A 16-bit PCM WAV of the given interleaved samples.
inline std::vector<uint8_t> Wave16(const std::vector<int16_t>& samples, int channels = 1, int rate = 44100)
{
    std::vector<uint8_t> b;
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    PutTag(b, "RIFF");
    Put32(b, 36 + dataBytes);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(channels));
    Put32(b, static_cast<uint32_t>(rate));
    Put32(b, static_cast<uint32_t>(rate * channels * 2));
    Put16(b, static_cast<uint32_t>(channels * 2));
    Put16(b, 16);
    PutTag(b, "data");
    Put32(b, dataBytes);
    for (int16_t s : samples)
        Put16(b, static_cast<uint16_t>(s));
    return b;
}

// `frames` mono frames all at `value`.
inline std::vector<int16_t> Constant(int frames, int16_t value)
{
    return std::vector<int16_t>(static_cast<size_t>(frames), value);
}

// Mono frames rising by `stepValue` per frame from 0.
inline std::vector<int16_t> Ramp(int frames, int stepValue)
{
    std::vector<int16_t> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[static_cast<size_t>(i)] = static_cast<int16_t>(i * stepValue);
    return v;
}

// A one-track MIDI file (format 0, 480 ticks per quarter) around the given
// track events.
inline std::vector<uint8_t> MidiWithTrack(const std::vector<uint8_t>& track)
{
    std::vector<uint8_t> b;
    auto put32be = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<uint8_t>(v >> s));
    };
    PutTag(b, "MThd");
    put32be(6);
    b.insert(b.end(), {0, 0, 0, 1, 0x01, 0xE0});
    PutTag(b, "MTrk");
    put32be(static_cast<uint32_t>(track.size()));
    b.insert(b.end(), track.begin(), track.end());
    return b;
}

// At the default 120 bpm a quarter (480 ticks) lasts half a second. `notes`
// piano notes of `ticksEach` ticks, back to back.
inline std::vector<uint8_t> Midi(int notes, int ticksEach)
{
    std::vector<uint8_t> track;
    auto varLen = [&](uint32_t v) {
        uint8_t tmp[4];
        int n = 0;
        tmp[n++] = v & 0x7F;
        while ((v >>= 7) != 0)
            tmp[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
        while (n > 0)
            track.push_back(tmp[--n]);
    };
    track.insert(track.end(), {0x00, 0xC0, 0x00});  // piano
    for (int i = 0; i < notes; ++i) {
        uint8_t key = static_cast<uint8_t>(60 + (i % 8));
        varLen(0);
        track.insert(track.end(), {0x90, key, 110});
        varLen(static_cast<uint32_t>(ticksEach));
        track.insert(track.end(), {0x80, key, 0});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    return MidiWithTrack(track);
}

}  // namespace soundtest
