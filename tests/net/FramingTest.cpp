// Turning the byte stream into messages: the splitter on its own, then a real
// server reading frames that a raw peer sends in pieces, in batches and in
// bursts larger than one receive.

#include "NetTestSupport.h"

#include "net/NetServer.h"
#include "net/SocketHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nettest::Frame;
using nettest::PumpUntil;
using nettest::RawPeer;

namespace {

// A message type of the tests' own: a block the server keeps for itself.
constexpr int32_t kProbe = 77;

// Write and the reading constructor must handle the base fields first and the block second, since
// the reader takes values in the order in which they were appended.
class CProbeMessage : public CNetMessage {
public:
    explicit CProbeMessage(std::vector<uint8_t> block = {}) : CNetMessage(kProbe), block(std::move(block)) {}
    explicit CProbeMessage(CNetReader& reader) : CNetMessage(reader) { block = reader.ReadBlock(); }
    void Write(CByteBuffer& buffer) const override
    {
        CNetMessage::Write(buffer);
        buffer.AppendBlock(block);
    }
    std::vector<uint8_t> block;
};

// Builds the bytes of one probe addressed to the server. A frame with an empty block is 20 bytes
// long and each block byte adds one, so a block of 3 gives 23.
std::vector<uint8_t> ProbeFrame(int32_t from, std::vector<uint8_t> block)
{
    CProbeMessage probe(std::move(block));
    probe.from = from;
    probe.to = NET_ID_SERVER;
    return Frame(probe);
}

// Steps by 7 and wraps at 256, so neighbouring bytes differ and a lost or swapped piece shows up
// in a comparison: seed 3 gives 3, 10, 17 and so on.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// ---------------------------------------------------------------- the splitter alone

struct SplitCase {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t delivered;
    FrameResult result;
    size_t left;  // bytes still waiting afterwards
};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(FrameSplitter, DeliversCompleteFramesAndKeepsTheRest)
{
    const auto a = ProbeFrame(1, {1, 2, 3});  // 23 bytes
    const auto b = ProbeFrame(1, {});         // 20 bytes
    const std::vector<uint8_t> zeroLength = {0, 0, 0, 0, 1, 2, 3, 4};
    // The length word is little-endian, so these bytes read 0x00100001, or 1048577, one more than
    // 1 MiB. Twelve zeros bring the buffer to 16 bytes, the least at which the length is examined.
    const std::vector<uint8_t> tooLong = Concat({{0x01, 0x00, 0x10, 0x00}, std::vector<uint8_t>(12)});
    const std::vector<uint8_t> shortHeader = Concat({{4, 0, 0, 0}, std::vector<uint8_t>(12)});

    const SplitCase cases[] = {
        {"two frames in one buffer", Concat({a, b}), 2, FrameResult::Done, 0},
        {"a frame and a half", Concat({a, std::vector<uint8_t>(b.begin(), b.begin() + 9)}), 1, FrameResult::Done, 9},
        {"length word cut after a frame", Concat({a, {20, 0}}), 1, FrameResult::Done, 2},
        {"fewer than 16 bytes are not even looked at", zeroLength, 0, FrameResult::Done, zeroLength.size()},
        {"a frame missing its last byte", std::vector<uint8_t>(a.begin(), a.end() - 1), 0, FrameResult::Done,
         a.size() - 1},
        {"length below the header", shortHeader, 0, FrameResult::BadLength, 0},
        {"length above the cap", tooLong, 0, FrameResult::BadLength, 0},
        {"bad length after a good frame", Concat({a, shortHeader}), 1, FrameResult::BadLength, 0},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buffer = c.bytes;
        size_t delivered = 0;
        const FrameSplit split = SplitFrames(buffer, [&](const uint8_t* body, uint32_t length) {
            CNetReader reader(body, length);
            EXPECT_EQ(CProbeMessage(reader).type, kProbe);
            ++delivered;
            return true;
        });
        EXPECT_EQ(delivered, c.delivered);
        EXPECT_EQ(split.result, c.result);
        // After a bad length the next frame boundary is unknown, so what remains in the buffer is
        // not compared and the left value of those rows has no effect.
        if (c.result != FrameResult::BadLength) {
            EXPECT_EQ(buffer.size(), c.left);
        }
    }
}

TEST(FrameSplitter, StopsWhenTheConnectionGoesAwayMidway)
{
    std::vector<uint8_t> buffer = Concat({ProbeFrame(1, {1}), ProbeFrame(1, {2}), ProbeFrame(1, {3})});
    int delivered = 0;
    // The callback returns true for the first frame (1 < 2) and false for the second (2 < 2), so
    // the third is not delivered. The buffer must be empty all the same: what follows the stop is
    // dropped, not kept for later.
    const FrameSplit split = SplitFrames(buffer, [&](const uint8_t*, uint32_t) { return ++delivered < 2; });
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(split.result, FrameResult::Stopped);
    EXPECT_TRUE(buffer.empty());
}

// ---------------------------------------------------------------- a server reading a raw peer

class ProbeServer : public CNetServer {
public:
    bool OnMessage(int32_t sender, int32_t type, CNetReader& reader) override
    {
        // Everything but probes goes on to the base class, which still has to handle the join that
        // SetUp sends before the client can become ready.
        if (type != kProbe)
            return CNetServer::OnMessage(sender, type, reader);
        probes.push_back(CProbeMessage(reader).block);
        return true;
    }
    std::vector<std::vector<uint8_t>> probes;
};

// Each test starts with a running server and one raw peer that has joined as client 1. Port 0 lets
// the system choose a free port, which Port() then reports.
class ServerFraming : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start(0));
        ASSERT_TRUE(peer.Connect(server.Port()));
        ASSERT_TRUE(PumpUntil([&] { return server.FindClient(1) && peer.Drain() && !peer.Bodies().empty(); }));
        // Only a peer that has joined may send more than its join.
        CClientInfoMessage join(1, "Peer");
        join.from = 1;
        ASSERT_TRUE(peer.Send(nettest::Frame(join)));
        ASSERT_TRUE(PumpUntil([&] { return server.FindClient(1)->ready; }));
        peer.Drain();
    }
    // Bytes of an unfinished frame held for client 1. A client that is gone also gives 0, so only
    // a non-zero amount shows that it is still connected.
    size_t Pending()
    {
        CNetClientRecord* client = server.FindClient(1);
        return client ? client->pending.size() : 0;
    }

    ProbeServer server;
    RawPeer peer;
};

TEST_F(ServerFraming, MessageSplitAnywhereArrivesOnceAfterItsLastByte)
{
    const std::vector<uint8_t> block = Pattern(40, 3);
    const std::vector<uint8_t> frame = ProbeFrame(1, block);
    // Inside the length word, right after it, inside the header, one byte short.
    for (size_t cut : {size_t{1}, size_t{3}, size_t{4}, size_t{10}, frame.size() - 1}) {
        SCOPED_TRACE(cut);
        server.probes.clear();
        ASSERT_TRUE(peer.Send(std::vector<uint8_t>(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(cut))));
        // The first piece must have reached the server before the rest is sent; otherwise TCP
        // could join the two and the split would go untested.
        ASSERT_TRUE(PumpUntil([&] { return Pending() == cut; }));
        EXPECT_TRUE(server.probes.empty());
        ASSERT_TRUE(peer.Send(std::vector<uint8_t>(frame.begin() + static_cast<std::ptrdiff_t>(cut), frame.end())));
        ASSERT_TRUE(PumpUntil([&] { return !server.probes.empty(); }));
        EXPECT_EQ(server.probes, (std::vector<std::vector<uint8_t>>{block}));
        EXPECT_EQ(Pending(), 0u);
    }
}

TEST_F(ServerFraming, SeveralMessagesInOneSendArriveInOrder)
{
    std::vector<uint8_t> bytes;
    for (uint8_t i = 0; i < 5; ++i) {
        const auto frame = ProbeFrame(1, {i});
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    ASSERT_TRUE(peer.Send(bytes));
    ASSERT_TRUE(PumpUntil([&] { return server.probes.size() == 5; }));
    for (uint8_t i = 0; i < 5; ++i)
        EXPECT_EQ(server.probes[i], std::vector<uint8_t>{i});
}

TEST_F(ServerFraming, BurstLargerThanOneReceiveArrivesWhole)
{
    // One big message spanning several receives, with small ones around it.
    std::vector<std::vector<uint8_t>> blocks = {Pattern(10, 1), Pattern(45000, 2), Pattern(700, 3)};
    for (int i = 0; i < 30; ++i)
        blocks.push_back(Pattern(1000, static_cast<uint8_t>(i)));
    std::vector<uint8_t> bytes;
    for (const auto& block : blocks) {
        const auto frame = ProbeFrame(1, block);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    // The 33 frames carry 75710 block bytes plus 20 each, 76370 in all. If the receive size ever
    // grows so far that three receives could hold them, this check fails instead of letting the
    // test quietly lose its purpose.
    ASSERT_GT(bytes.size(), size_t{3 * CSocketHandler::kReceiveSize});
    ASSERT_TRUE(peer.Send(bytes));
    ASSERT_TRUE(PumpUntil([&] { return server.probes.size() == blocks.size(); }));
    EXPECT_EQ(server.probes, blocks);
}

TEST_F(ServerFraming, BadLengthWordClosesOnlyThatConnection)
{
    RawPeer other;
    ASSERT_TRUE(other.Connect(server.Port()));
    ASSERT_TRUE(PumpUntil([&] { return server.FindClient(2) != nullptr; }));

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Both rows have 16 bytes, enough for the length to be examined: 8 is too small for a header,
    // and the second word is 2147483647, the largest signed 32-bit value.
    const Case cases[] = {
        {"shorter than the header", Concat({{8, 0, 0, 0}, std::vector<uint8_t>(12)})},
        {"beyond the cap", Concat({{0xFF, 0xFF, 0xFF, 0x7F}, std::vector<uint8_t>(12)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer bad;
        ASSERT_TRUE(bad.Connect(server.Port()));
        // Clients 1 and 2 are already connected. Waiting for 3 first matters, because the later
        // wait for 2 would otherwise succeed before the bad peer was even accepted.
        ASSERT_TRUE(PumpUntil([&] { return server.Clients().size() == 3; }));
        ASSERT_TRUE(bad.Send(c.bytes));
        ASSERT_TRUE(PumpUntil([&] { return server.Clients().size() == 2; }));
        // Drain turns false once the connection is closed, so the peer itself must see the end,
        // not just the server's list.
        ASSERT_TRUE(PumpUntil([&] { return !bad.Drain(); }));
    }
    // The others are still served.
    ASSERT_TRUE(peer.Send(ProbeFrame(1, {42})));
    ASSERT_TRUE(PumpUntil([&] { return server.probes.size() == 1; }));
    EXPECT_TRUE(server.FindClient(2));
}

}  // namespace
