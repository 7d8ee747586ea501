// What arrives from the network: the byte stream cut into frames, and every
// frame decoded as each message kind and handed to the game's server and
// client, as a peer could send it to either side.
#include "FuzzSupport.h"
#include "net/NetMessage.h"
#include "net/SocketHandler.h"
#include "protocol/BrassyClient.h"
#include "protocol/BrassyProtocol.h"
#include "protocol/BrassyServer.h"

#include <algorithm>
#include <vector>

namespace {

void DecodeEveryKind(const uint8_t* body, uint32_t length)
{
    auto fresh = [&] { return CNetReader(body, length); };
    { auto r = fresh(); CTextMessage m(r); }
    { auto r = fresh(); CSetClientIdMessage m(r); }
    { auto r = fresh(); CClientLeftMessage m(r); }
    { auto r = fresh(); CClientInfoMessage m(r); }
    { auto r = fresh(); CEnterGroupMessage m(r); }
    { auto r = fresh(); CLeaveGroupMessage m(r); }
    { auto r = fresh(); CCreateGroupMessage m(r); }
    { auto r = fresh(); CDestroyGroupMessage m(r); }
    { auto r = fresh(); CUserValueMessage m(r); }
    { auto r = fresh(); CUserFloatsMessage m(r); }
    { auto r = fresh(); CUserStringMessage m(r); }
    {
        auto r = fresh();
        CDataMessage m(r);
        SGameSettings settings;
        brassy::DecodeSettings(m.block.data(), m.block.size(), settings);
        CLevel level;
        brassy::DecodeLevel(m.block.data(), m.block.size(), level);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::QuietLog();
    static CBrassyServer* server = new CBrassyServer();
    static CBrassyClient* client = new CBrassyClient();
    // The first byte says how the stream arrives: in pieces of 1 to 256 bytes.
    if (size < 1)
        return 0;
    const size_t piece = size_t(data[0]) + 1;
    std::vector<uint8_t> buffer;
    for (size_t at = 1; at < size; at += piece) {
        buffer.insert(buffer.end(), data + at, data + std::min(size, at + piece));
        const FrameSplit split = SplitFrames(buffer, [&](const uint8_t* body, uint32_t length) {
            DecodeEveryKind(body, length);
            CNetReader header(body, length);
            const CNetMessage message(header);
            CNetReader forServer(body, length);
            server->OnMessage(message.from, message.type, forServer);
            CNetReader forClient(body, length);
            client->OnMessage(message.type, forClient);
            return true;
        });
        if (split.result != FrameResult::Done)
            break;
    }
    return 0;
}
