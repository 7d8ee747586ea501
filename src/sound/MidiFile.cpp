#include "sound/MidiFile.h"

#include <algorithm>
#include <cstring>

namespace sound {

namespace {

uint32_t Read32BE(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint16_t Read16BE(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Variable-length quantity of at most four bytes; false when it runs off the end.
bool ReadVarLen(const uint8_t*& p, const uint8_t* end, uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end)
            return false;
        uint8_t b = *p++;
        value = (value << 7) | (b & 0x7Fu);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// Walks the events of one track; the track's length in ticks, or false.
bool CheckTrack(const uint8_t* p, const uint8_t* end, uint64_t& ticks)
{
    ticks = 0;
    uint8_t running = 0;
    while (p < end) {
        uint32_t delta;
        if (!ReadVarLen(p, end, delta))
            return false;
        ticks += delta;
        if (p >= end)
            return false;
        uint8_t status = *p;
        if (status & 0x80)
            ++p;
        else if (running)
            status = running;
        else
            return false;  // data byte without a status to run on

        if (status == 0xFF) {
            if (p >= end)
                return false;
            uint8_t type = *p++;
            uint32_t len;
            if (!ReadVarLen(p, end, len) || len > static_cast<size_t>(end - p))
                return false;
            p += len;
            running = 0;
            if (type == 0x2F)
                return true;  // end of track; anything behind it is ignored
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t len;
            if (!ReadVarLen(p, end, len) || len > static_cast<size_t>(end - p))
                return false;
            p += len;
            running = 0;
        } else if (status >= 0xF0) {
            return false;  // real-time and common messages do not belong in a file
        } else {
            uint8_t kind = status & 0xF0;
            size_t need = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (need > static_cast<size_t>(end - p))
                return false;
            for (size_t i = 0; i < need; ++i)
                if (p[i] & 0x80)
                    return false;
            p += need;
            running = status;
        }
    }
    return true;
}

}  // namespace

bool CheckMidi(const uint8_t* data, size_t size, MidiInfo* info)
{
    if (!data || size < 14 || size > kMaxMidiBytes)
        return false;
    if (std::memcmp(data, "MThd", 4) != 0)
        return false;
    uint32_t headerLen = Read32BE(data + 4);
    if (headerLen != 6)
        return false;
    MidiInfo m;
    m.format = Read16BE(data + 8);
    m.tracks = Read16BE(data + 10);
    m.division = Read16BE(data + 12);
    if (m.format > 2 || m.tracks < 1 || m.tracks > kMaxMidiTracks)
        return false;
    // Time code divisions (top bit set) are not supported by the player.
    if (m.division == 0 || (m.division & 0x8000))
        return false;

    const uint8_t* p = data + 8 + headerLen;
    const uint8_t* end = data + size;
    int found = 0;
    while (found < m.tracks) {
        if (static_cast<size_t>(end - p) < 8)
            return false;
        // The synthesiser reads the declared tracks one after the other and
        // does not skip foreign chunks, so neither do we.
        if (std::memcmp(p, "MTrk", 4) != 0)
            return false;
        uint32_t len = Read32BE(p + 4);
        p += 8;
        if (len > static_cast<size_t>(end - p))
            return false;
        uint64_t ticks;
        if (!CheckTrack(p, p + len, ticks))
            return false;
        m.lengthTicks = std::max(m.lengthTicks, ticks);
        ++found;
        p += len;
    }
    if (m.lengthTicks == 0)
        return false;
    if (info)
        *info = m;
    return true;
}

}  // namespace sound
