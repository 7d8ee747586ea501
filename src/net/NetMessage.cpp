/*
 * Converts messages to bytes and back. Writing appends to a CByteBuffer, header first and then the
 * payload; reading passes one CNetReader through the base constructor and on to the subclass, so
 * its position carries over from header to payload. Each Write and its reading constructor must
 * name the same fields in the same order, since nothing in the bytes marks where a field begins.
 * Reads report no errors: a missing field turns into zero or empty, and callers have to cope with
 * such values.
 */
#include "net/NetMessage.h"

#include "util/Bytes.h"

#include <cstring>

int32_t NetReadInt32(const uint8_t* at)
{
    // The cast keeps the bit pattern, so the bytes FE FF FF FF come back as -2.
    return static_cast<int32_t>(NetReadUInt32(at));
}

uint32_t NetReadUInt32(const uint8_t* at) { return GetLE32(at); }

// ---------------------------------------------------------------- CByteBuffer

void CByteBuffer::AppendUInt32(uint32_t value)
{
    uint8_t bytes[4];
    // The lowest byte goes first: 258 is written as 02 01 00 00.
    PutLE32(bytes, value);
    AppendBytes(bytes, 4);
}

void CByteBuffer::AppendInt32(int32_t value)
{
    AppendUInt32(static_cast<uint32_t>(value));
}

void CByteBuffer::AppendFloat(float value)
{
    uint32_t bits = 0;
    static_assert(sizeof(bits) == sizeof(value));
    // Copies the bits instead of converting the number: 1.0f becomes 0x3F800000 and goes out as 00
    // 00 80 3F. A plain cast would send the integer 1.
    std::memcpy(&bits, &value, sizeof(bits));
    AppendUInt32(bits);
}

void CByteBuffer::AppendByte(uint8_t value)
{
    bytes_.push_back(value);
}

void CByteBuffer::AppendBytes(const void* data, size_t count)
{
    // An empty vector may hand over a null pointer, so nothing is done with the pointer when the
    // count is 0.
    if (count == 0)
        return;
    const auto* from = static_cast<const uint8_t*>(data);
    // The source must not lie inside this same buffer, because a vector can't insert a range of
    // its own elements.
    bytes_.insert(bytes_.end(), from, from + count);
}

// "Hi" takes seven bytes: 02 00 00 00, then 48 69, then 00. The length word doesn't count the
// closing zero.
void CByteBuffer::AppendString(const std::string& text)
{
    AppendInt32(static_cast<int32_t>(text.size()));
    AppendBytes(text.data(), text.size());
    AppendByte(0);
}

void CByteBuffer::AppendBlock(const void* data, size_t count)
{
    AppendInt32(static_cast<int32_t>(count));
    AppendBytes(data, count);
}

void CByteBuffer::Reserve(size_t count)
{
    // The count is added to the present size because the vector's reserve expects a total, not an
    // increase.
    bytes_.reserve(bytes_.size() + count);
}

// ---------------------------------------------------------------- CNetReader

bool CNetReader::Take(size_t count, const uint8_t*& at)
{
    // Compares with what is left rather than adding to pos_, which could wrap for a huge count.
    // This relies on pos_ never exceeding size_. With size 10 and position 8, a request for 4
    // fails because only 2 remain.
    if (count > size_ - pos_) {
        // Whatever follows a short field is garbage too: stop here for good.
        pos_ = size_;
        return false;
    }
    at = data_ + pos_;
    pos_ += count;
    return true;
}

uint32_t CNetReader::ReadUInt32()
{
    const uint8_t* at = nullptr;
    // A missing field reads as 0, just like a real 0; Remaining() beforehand can tell them apart.
    return Take(4, at) ? NetReadUInt32(at) : 0;
}

int32_t CNetReader::ReadInt32()
{
    return static_cast<int32_t>(ReadUInt32());
}

float CNetReader::ReadFloat()
{
    const uint32_t bits = ReadUInt32();
    float value = 0.0f;
    // When the four bytes are missing the bits are 0, which gives 0.0f.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::string CNetReader::ReadString()
{
    const int32_t n = ReadInt32();
    const uint8_t* at = nullptr;
    // A negative length never reaches Take, so the reader is moved to the end here to make later
    // reads fail too. Length 0 is valid and leaves the position right after the length word.
    if (n < 0)
        pos_ = size_;
    // A length of 5 with 3 bytes left gives an empty string, not the 3 bytes.
    if (n <= 0 || !Take(static_cast<size_t>(n), at))
        return {};
    return std::string(reinterpret_cast<const char*>(at), static_cast<size_t>(n));
}

// Follows the same length rules as ReadString, but a block has no closing byte, so another field
// can be read straight after it.
std::vector<uint8_t> CNetReader::ReadBlock()
{
    const int32_t n = ReadInt32();
    const uint8_t* at = nullptr;
    if (n < 0)
        pos_ = size_;
    if (n <= 0 || !Take(static_cast<size_t>(n), at))
        return {};
    return std::vector<uint8_t>(at, at + n);
}

bool CNetReader::Seek(size_t position)
{
    // The position equal to the size is allowed and means that nothing is left to read.
    if (position > size_)
        return false;
    pos_ = position;
    return true;
}

bool CNetReader::SeekRelative(long offset)
{
    if (offset < 0) {
        // Adding 1 before negating avoids overflow for the smallest long, which has no positive
        // counterpart. For -3 this gives -(-2) + 1 = 3.
        const size_t back = static_cast<size_t>(-(offset + 1)) + 1;
        if (back > pos_)
            return false;
        pos_ -= back;
        return true;
    }
    const auto forward = static_cast<size_t>(offset);
    if (forward > size_ - pos_)
        return false;
    pos_ += forward;
    return true;
}

// ---------------------------------------------------------------- messages

CNetMessage::CNetMessage(CNetReader& reader)
{
    // The type is taken from the bytes, not from the class being built, so the caller must have
    // chosen the class by type already.
    type = reader.ReadInt32();
    from = reader.ReadInt32();
    to = reader.ReadInt32();
}

void CNetMessage::Write(CByteBuffer& buffer) const
{
    buffer.AppendInt32(type);
    buffer.AppendInt32(from);
    buffer.AppendInt32(to);
}

CTextMessage::CTextMessage(CNetReader& reader) : CNetMessage(reader)
{
    text = reader.ReadString();
}

void CTextMessage::Write(CByteBuffer& buffer) const
{
    CNetMessage::Write(buffer);
    buffer.AppendString(text);
}

CSetClientIdMessage::CSetClientIdMessage(CNetReader& reader) : CNetMessage(reader)
{
    clientId = reader.ReadInt32();
    // Read and written although it carries no information, to keep the payload at two int32
    // values.
    reserved = reader.ReadInt32();
}

void CSetClientIdMessage::Write(CByteBuffer& buffer) const
{
    CNetMessage::Write(buffer);
    buffer.AppendInt32(clientId);
    buffer.AppendInt32(reserved);
}

CClientLeftMessage::CClientLeftMessage(CNetReader& reader) : CNetMessage(reader)
{
    clientId = reader.ReadInt32();
}

void CClientLeftMessage::Write(CByteBuffer& buffer) const
{
    CNetMessage::Write(buffer);
    buffer.AppendInt32(clientId);
}

CClientInfoMessage::CClientInfoMessage(CNetReader& reader) : CNetMessage(reader)
{
    clientId = reader.ReadInt32();
    name = reader.ReadString();
}

void CClientInfoMessage::Write(CByteBuffer& buffer) const
{
    CNetMessage::Write(buffer);
    buffer.AppendInt32(clientId);
    buffer.AppendString(name);
}

CEnterGroupMessage::CEnterGroupMessage(CNetReader& reader) : CNetMessage(reader)
{
    clientId = reader.ReadInt32();
    groupId = reader.ReadInt32();
    // With an empty password the whole body is 25 bytes: 12 for the header, 8 for the two ids, 4
    // for the length and 1 for the closing zero.
    password = reader.ReadString();
}

void CEnterGroupMessage::Write(CByteBuffer& buffer) const
{
    CNetMessage::Write(buffer);
    buffer.AppendInt32(clientId);
    buffer.AppendInt32(groupId);
    buffer.AppendString(password);
}

CLeaveGroupMessage::CLeaveGroupMessage(CNetReader& reader) : CNetMessage(reader)
{
    clientId = reader.ReadInt32();
    groupId = reader.ReadInt32();
}

void CLeaveGroupMessage::Write(CByteBuffer& buffer) const
{
    CNetMessage::Write(buffer);
    buffer.AppendInt32(clientId);
    buffer.AppendInt32(groupId);
}

CCreateGroupMessage::CCreateGroupMessage(CNetReader& reader) : CNetMessage(reader)
{
    groupId = reader.ReadInt32();
    flags = reader.ReadInt32();
    capacity = reader.ReadInt32();
    // The name has to stay last. ReadString leaves its closing zero unread, so a field placed
    // after it would start one byte too early.
    name = reader.ReadString();
}

void CCreateGroupMessage::Write(CByteBuffer& buffer) const
{
    CNetMessage::Write(buffer);
    buffer.AppendInt32(groupId);
    buffer.AppendInt32(flags);
    buffer.AppendInt32(capacity);
    buffer.AppendString(name);
}

CDestroyGroupMessage::CDestroyGroupMessage(CNetReader& reader) : CNetMessage(reader)
{
    groupId = reader.ReadInt32();
}

void CDestroyGroupMessage::Write(CByteBuffer& buffer) const
{
    CNetMessage::Write(buffer);
    // The complete body is 16 bytes, the 12-byte header and one id.
    buffer.AppendInt32(groupId);
}
