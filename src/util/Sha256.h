#pragma once
// SHA-256 of a block of bytes: the fingerprint a replay keeps of every level
// file its game read, so a re-play on a changed file is refused rather than
// played out to a different end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using Sha256Digest = std::array<std::uint8_t, 32>;

class CSha256 {
public:
    CSha256();
    void Add(const void* data, std::size_t size);
    // The digest of everything added; the object is spent afterwards.
    Sha256Digest Finish();

private:
    void Block(const std::uint8_t* block);

    std::uint32_t m_hash[8];
    std::uint8_t m_buffer[64];
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0;
};

Sha256Digest Sha256(const void* data, std::size_t size);
// Lower-case hexadecimal, 64 characters.
std::string Sha256Hex(const Sha256Digest& digest);
