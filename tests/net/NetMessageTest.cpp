// Encoding of the message records: the exact bytes on the wire, reading them
// back, and readers that meet short or lying bodies.

#include "net/NetMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Gives the bare body without the length word that frames it on a socket, so the result can go
// straight into a CNetReader. Write is virtual, so a derived message passed by its base still
// writes its own fields.
std::vector<uint8_t> Encode(const CNetMessage& message)
{
    CByteBuffer buffer;
    message.Write(buffer);
    return buffer.Bytes();
}

TEST(NetMessageEncoding, HeaderAndStringAreLittleEndianWithTrailingZero)
{
    CTextMessage text("Hi");
    text.from = 3;
    text.to = -1;
    // The string's length word counts the two characters but not the 0 byte after them, so the
    // body is 12 header bytes + 4 + 2 + 1 = 19 bytes.
    const std::vector<uint8_t> expected = {
        3, 0, 0, 0,              // type M_TEXT
        3, 0, 0, 0,              // from
        0xFF, 0xFF, 0xFF, 0xFF,  // to = -1
        2, 0, 0, 0, 'H', 'i', 0, // string
    };
    EXPECT_EQ(Encode(text), expected);
}

TEST(NetMessageEncoding, NumbersBlocksAndFloatsAreWrittenByteByByte)
{
    CByteBuffer buffer;
    buffer.AppendInt32(0x01020304);
    buffer.AppendFloat(1.0f);
    const uint8_t raw[3] = {9, 8, 7};
    buffer.AppendBlock(raw, 3);
    // 1.0f has the bit pattern 0x3F800000, which gives 0, 0, 0x80, 0x3F with the lowest byte
    // first. A block gets a length word like a string but no trailing 0, so the total is 4 + 4 + 4
    // + 3 = 15 bytes.
    const std::vector<uint8_t> expected = {4, 3, 2, 1, 0, 0, 0x80, 0x3F, 3, 0, 0, 0, 9, 8, 7};
    EXPECT_EQ(buffer.Bytes(), expected);

    CNetReader reader(buffer.Data(), buffer.Size());
    EXPECT_EQ(reader.ReadInt32(), 0x01020304);
    EXPECT_EQ(reader.ReadFloat(), 1.0f);
    EXPECT_EQ(reader.ReadBlock(), (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(reader.Remaining(), 0u);
}

// Every message type of the base and the lounge reads back what it wrote.
TEST(NetMessageEncoding, EveryMessageReadsBackWhatItWrote)
{
    CSetClientIdMessage setId(7);
    CClientLeftMessage left(4);
    CClientInfoMessage info(2, "Tuba Tom");
    CEnterGroupMessage enter(2, 5, "secret");
    CLeaveGroupMessage leave(2, 5);
    // Group, flags and capacity get three different values, so fields read in the wrong order
    // would show up below.
    CCreateGroupMessage create(5, 8, 3, "Brass room");

    // The bytes live in a local until readBack returns, because the reader is given only a pointer
    // and a size. The second parameter is auto since each lambda has its own type.
    auto check = [](const CNetMessage& message, auto readBack) {
        const std::vector<uint8_t> bytes = Encode(message);
        CNetReader reader(bytes.data(), bytes.size());
        readBack(reader);
    };
    check(setId, [](CNetReader& r) {
        CSetClientIdMessage m(r);
        EXPECT_EQ(m.type, M_SET_CLIENT_ID);
        EXPECT_EQ(m.clientId, 7);
        // The constructor was given no value for this field, yet it travels with the message: both
        // it and the id must be read before nothing remains.
        EXPECT_EQ(m.reserved, 0);
        EXPECT_EQ(r.Remaining(), 0u);
    });
    check(left, [](CNetReader& r) {
        CClientLeftMessage m(r);
        EXPECT_EQ(m.type, M_CLIENT_LEFT);
        EXPECT_EQ(m.clientId, 4);
    });
    check(info, [](CNetReader& r) {
        CClientInfoMessage m(r);
        EXPECT_EQ(m.type, M_CLIENT_INFO);
        EXPECT_EQ(m.clientId, 2);
        EXPECT_EQ(m.name, "Tuba Tom");
        EXPECT_EQ(r.Remaining(), 1u);  // the string's 0 byte stays behind
    });
    check(enter, [](CNetReader& r) {
        CEnterGroupMessage m(r);
        EXPECT_EQ(m.type, M_ENTER_GROUP);
        EXPECT_EQ(m.clientId, 2);
        EXPECT_EQ(m.groupId, 5);
        EXPECT_EQ(m.password, "secret");
    });
    check(leave, [](CNetReader& r) {
        CLeaveGroupMessage m(r);
        EXPECT_EQ(m.type, M_LEAVE_GROUP);
        EXPECT_EQ(m.groupId, 5);
    });
    check(create, [](CNetReader& r) {
        CCreateGroupMessage m(r);
        EXPECT_EQ(m.type, M_CREATE_GROUP);
        EXPECT_EQ(m.groupId, 5);
        EXPECT_EQ(m.flags, 8);
        EXPECT_EQ(m.capacity, 3);
        EXPECT_EQ(m.name, "Brass room");
    });
    check(CDestroyGroupMessage(5), [](CNetReader& r) {
        CDestroyGroupMessage m(r);
        EXPECT_EQ(m.type, M_DESTROY_GROUP);
        EXPECT_EQ(m.groupId, 5);
    });
}

// Lengths that lie about the bytes that follow never lead past the end.
TEST(NetReaderBounds, ShortOrLyingFieldsYieldEmptyAndStopAtTheEnd)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool asBlock;
    };
    // Read with the lowest byte first, the length words are 10 with two bytes behind it, -1, and
    // 2147483647 with one byte behind it. The fourth case has only two of the four length bytes.
    const Case cases[] = {
        {"length beyond the bytes", {10, 0, 0, 0, 'a', 'b'}, false},
        {"negative length", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, false},
        {"huge length", {0xFF, 0xFF, 0xFF, 0x7F, 'a'}, true},
        {"length word cut short", {5, 0}, true},
        {"nothing at all", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the empty case the size is 0 and data() may be null, so the reader has to cope with
        // both.
        CNetReader reader(c.bytes.data(), c.bytes.size());
        if (c.asBlock)
            EXPECT_TRUE(reader.ReadBlock().empty());
        else
            EXPECT_TRUE(reader.ReadString().empty());
        // A failed read also uses up whatever was left. The next field therefore reads as 0
        // instead of being pieced together from stray bytes such as 'a' and 'b'.
        EXPECT_EQ(reader.Remaining(), 0u);
        EXPECT_EQ(reader.ReadInt32(), 0);
    }
}

TEST(NetReaderBounds, IntegerNeedsFourBytesAndSeeksStayInside)
{
    const uint8_t bytes[6] = {1, 0, 0, 0, 2, 0};
    CNetReader reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.ReadInt32(), 1);
    EXPECT_EQ(reader.ReadInt32(), 0);  // two bytes left: not a number
    EXPECT_TRUE(reader.Seek(4));
    EXPECT_FALSE(reader.Seek(7));
    // Position 7 lies beyond the six bytes, and the refused seek has left the position from the
    // seek before it.
    EXPECT_EQ(reader.Position(), 4u);
    EXPECT_TRUE(reader.SeekRelative(-4));
    EXPECT_FALSE(reader.SeekRelative(-1));
    EXPECT_FALSE(reader.SeekRelative(7));
    // Both refused moves must have left the position at 0, or six bytes forward would not fit.
    // Landing exactly on the end is allowed; only going past it is not.
    EXPECT_TRUE(reader.SeekRelative(6));
    EXPECT_EQ(reader.Remaining(), 0u);
}

}  // namespace
