#pragma once
// The network message record and its byte encoding. Every message on the wire
// is a length word followed by a body: type, from and to (int32 each), then the
// payload of its type. Numbers are little-endian, written and read byte by byte
// so the encoding never depends on the machine.
//
// Strings go out as int32 n, n bytes and one 0 byte; the reader takes n and the
// n bytes and leaves the 0 byte behind (a string is always the last field).
// Blocks go out as int32 n and n raw bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Message types. 0 and 1 are not used.
enum : int32_t {
    M_DATA = 2,           // block, int subtype
    M_TEXT = 3,           // string text
    M_SET_CLIENT_ID = 4,  // int clientId, int 0
    M_CLIENT_LEFT = 5,    // int clientId
    M_ENTER_GROUP = 6,    // int clientId, int groupId, string password
    M_LEAVE_GROUP = 7,    // int clientId, int groupId
    M_CREATE_GROUP = 8,   // int groupId, int flags, int capacity, string name
    M_DESTROY_GROUP = 9,  // int groupId
    M_CLIENT_INFO = 10,   // int clientId, string playerName
    M_USER_VALUE = 11,    // int a, int kind, int b, int c
    M_USER_FLOATS = 12,   // int a, int kind, float x, float y
    M_USER_STRING = 13,   // int a, int kind, string text
};

// Addresses in the from and to fields.
constexpr int32_t NET_ID_SERVER = 0;     // the server itself
constexpr int32_t NET_ID_EVERYBODY = -1; // to: every client; ownId: none yet

// Size of the header every body starts with (type, from, to).
constexpr size_t kNetHeaderSize = 12;
// Length word plus header: the least a buffer must hold before it is parsed.
constexpr size_t kNetMinFrame = 4 + kNetHeaderSize;
// Largest body a peer may announce. Nothing the game sends comes near it; a
// larger length word is a broken or hostile peer, and its connection is closed
// rather than waiting for (or allocating) that much.
constexpr uint32_t kNetMaxBody = 1024 * 1024;

// A growable block of bytes that messages are written into.
class CByteBuffer {
public:
    void AppendInt32(int32_t value);
    void AppendUInt32(uint32_t value);
    void AppendFloat(float value);
    void AppendByte(uint8_t value);
    void AppendBytes(const void* data, size_t count);
    // int32 n, n bytes, one 0 byte.
    void AppendString(const std::string& text);
    // int32 n, n bytes.
    void AppendBlock(const void* data, size_t count);
    void AppendBlock(const std::vector<uint8_t>& block) { AppendBlock(block.data(), block.size()); }
    // Makes room for n more bytes in advance; the new space is zero-filled
    // when it is used.
    void Reserve(size_t count);

    const uint8_t* Data() const { return bytes_.data(); }
    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    void Clear() { bytes_.clear(); }

private:
    std::vector<uint8_t> bytes_;
};

// Reads a received body. Every read is checked against what is left: a value
// that does not fit yields 0 or empty and leaves the reader at the end, so a
// short or lying message can never make it read past its bytes.
class CNetReader {
public:
    CNetReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    int32_t ReadInt32();
    uint32_t ReadUInt32();
    float ReadFloat();
    std::string ReadString();
    std::vector<uint8_t> ReadBlock();

    size_t Position() const { return pos_; }
    size_t Size() const { return size_; }
    size_t Remaining() const { return size_ - pos_; }
    const uint8_t* Data() const { return data_; }
    // Moves to an absolute position, or relative to the current one; false
    // (and no move) when the target lies outside the bytes.
    bool Seek(size_t position);
    bool SeekRelative(long offset);

private:
    bool Take(size_t count, const uint8_t*& at);

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
};

// The header every message has; subclasses add their payload.
class CNetMessage {
public:
    explicit CNetMessage(int32_t type = 0, int32_t from = 0, int32_t to = NET_ID_SERVER)
        : type(type), from(from), to(to)
    {
    }
    // Reads the header from the reader's current position.
    explicit CNetMessage(CNetReader& reader);
    virtual ~CNetMessage() = default;

    // Appends the whole body, header and payload.
    virtual void Write(CByteBuffer& buffer) const;

    int32_t type = 0;
    int32_t from = 0;
    int32_t to = NET_ID_SERVER;
};

// M_TEXT: a chat line.
class CTextMessage : public CNetMessage {
public:
    explicit CTextMessage(std::string text = {}) : CNetMessage(M_TEXT), text(std::move(text)) {}
    explicit CTextMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    std::string text;
};

// M_SET_CLIENT_ID: the server tells a new client its id.
class CSetClientIdMessage : public CNetMessage {
public:
    explicit CSetClientIdMessage(int32_t clientId = -1) : CNetMessage(M_SET_CLIENT_ID), clientId(clientId) {}
    explicit CSetClientIdMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    int32_t clientId = -1;
    int32_t reserved = 0;
};

// M_CLIENT_LEFT: a client has gone.
class CClientLeftMessage : public CNetMessage {
public:
    explicit CClientLeftMessage(int32_t clientId = -1) : CNetMessage(M_CLIENT_LEFT), clientId(clientId) {}
    explicit CClientLeftMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    int32_t clientId = -1;
};

// M_CLIENT_INFO: a client's player name.
class CClientInfoMessage : public CNetMessage {
public:
    CClientInfoMessage(int32_t clientId = -1, std::string name = {})
        : CNetMessage(M_CLIENT_INFO), clientId(clientId), name(std::move(name))
    {
    }
    explicit CClientInfoMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    int32_t clientId = -1;
    std::string name;
};

// M_ENTER_GROUP: a request to enter a group, or the news that a client did.
class CEnterGroupMessage : public CNetMessage {
public:
    CEnterGroupMessage(int32_t clientId = -1, int32_t groupId = 0, std::string password = {})
        : CNetMessage(M_ENTER_GROUP), clientId(clientId), groupId(groupId), password(std::move(password))
    {
    }
    explicit CEnterGroupMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    int32_t clientId = -1;
    int32_t groupId = 0;
    std::string password;
};

// M_LEAVE_GROUP: a request to leave, or the news that a client left.
class CLeaveGroupMessage : public CNetMessage {
public:
    CLeaveGroupMessage(int32_t clientId = -1, int32_t groupId = 0)
        : CNetMessage(M_LEAVE_GROUP), clientId(clientId), groupId(groupId)
    {
    }
    explicit CLeaveGroupMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    int32_t clientId = -1;
    int32_t groupId = 0;
};

// M_CREATE_GROUP: a group exists.
class CCreateGroupMessage : public CNetMessage {
public:
    CCreateGroupMessage(int32_t groupId = 0, int32_t flags = 0, int32_t capacity = 0, std::string name = {})
        : CNetMessage(M_CREATE_GROUP), groupId(groupId), flags(flags), capacity(capacity), name(std::move(name))
    {
    }
    explicit CCreateGroupMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    int32_t groupId = 0;
    int32_t flags = 0;
    int32_t capacity = 0;
    std::string name;
};

// M_DESTROY_GROUP: a group is gone.
class CDestroyGroupMessage : public CNetMessage {
public:
    explicit CDestroyGroupMessage(int32_t groupId = 0) : CNetMessage(M_DESTROY_GROUP), groupId(groupId) {}
    explicit CDestroyGroupMessage(CNetReader& reader);
    void Write(CByteBuffer& buffer) const override;

    int32_t groupId = 0;
};

// Little-endian helpers for code that looks at raw frames.
int32_t NetReadInt32(const uint8_t* at);
uint32_t NetReadUInt32(const uint8_t* at);
