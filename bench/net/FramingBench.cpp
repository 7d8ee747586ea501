// Reassembly cost of a burst: ~20000 bytes of small messages, arriving whole
// or in network-sized pieces, split into messages and read.

#include "net/NetMessage.h"
#include "net/SocketHandler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Builds one stream of length-prefixed text messages and feeds it to SplitFrames in pieces of a
// chosen size, decoding each message that comes out. Bytes of an unfinished message wait in a
// buffer that is carried from piece to piece.
std::vector<uint8_t> Burst()
{
    std::vector<uint8_t> bytes;
    int32_t i = 0;
    // The size is tested before a whole message is added, so the burst can end a little above
    // 20000 bytes.
    while (bytes.size() < 20000) {
        CTextMessage text("note " + std::to_string(i++));
        text.from = 1;
        text.to = -1;
        CByteBuffer body;
        text.Write(body);
        CByteBuffer frame;
        // The prefix counts the body only, not its own 4 bytes, so the body has to be written
        // first.
        frame.AppendUInt32(static_cast<uint32_t>(body.Size()));
        frame.AppendBytes(body.Data(), body.Size());
        bytes.insert(bytes.end(), frame.Data(), frame.Data() + frame.Size());
    }
    return bytes;
}

void Reassemble(benchmark::State& state)
{
    const std::vector<uint8_t> burst = Burst();
    // The piece size must be above zero, or the loop below would not advance.
    const auto piece = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        std::vector<uint8_t> pending;
        size_t messages = 0;
        for (size_t at = 0; at < burst.size(); at += piece) {
            const size_t n = std::min(piece, burst.size() - at);
            pending.insert(pending.end(), burst.begin() + static_cast<std::ptrdiff_t>(at),
                           burst.begin() + static_cast<std::ptrdiff_t>(at + n));
            SplitFrames(pending, [&](const uint8_t* body, uint32_t length) {
                CNetReader reader(body, length);
                CTextMessage text(reader);
                benchmark::DoNotOptimize(text.text.data());
                ++messages;
                return true;
            });
        }
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(burst.size()));
}
// 1460 is the usual TCP payload of an Ethernet packet.
BENCHMARK(Reassemble)->Arg(20000)->Arg(1460)->Arg(7);

}  // namespace
