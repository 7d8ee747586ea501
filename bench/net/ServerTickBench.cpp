// The server's tick of a running network game over real sockets on
// 127.0.0.1: four players, each with its own client, and 30 monsters walking
// a full 14 x 12 playfield. One iteration is one 60 Hz tick plus the pump
// that sends its news; the counter bytes_per_s_per_client is what one client
// receives per second of play.

#include "game/Enemy.h"
#include "game/LevelTestSupport.h"
#include "game/Player.h"
#include "platform/Net.h"
#include "platform/Platform.h"
#include "protocol/BrassyClient.h"
#include "protocol/BrassyServer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A client that counts the bytes it receives.
class CCountingClient : public CBrassyClient {
public:
    void OnReceive(int socket, const uint8_t* bytes, int count) override
    {
        received += count > 0 ? static_cast<uint64_t>(count) : 0;
        CBrassyClient::OnReceive(socket, bytes, count);
    }
    uint64_t received = 0;
};

bool PumpUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 4000 && !condition(); ++i)
        platform::net::Pump(2);
    return condition();
}

void ServerTick(benchmark::State& state)
{
    platform::UseHeadless();
    const auto dir = std::filesystem::temp_directory_path() / ("brassy_tick_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data");
    // Players on start tiles of their own; below them every tile is a crossing.
    std::vector<std::string> rows = {"1.2.3.4......."};
    rows.push_back("..............");
    for (int y = 2; y < 12; ++y)
        rows.push_back(y % 2 ? "#n#n#n#n#n#n#n" : "n#n#n#n#n#n#n#");
    SmallLevel source(rows);
    source.level.SaveLevelFile((dir / "data" / "level1.dat").string());

    CFakeHost serverHost;
    serverHost.m_dir = dir.string();
    CBrassyServer server;
    server.SetLevelHost(&serverHost);
    if (!server.StartLounge(0)) {
        state.SkipWithError("no server");
        return;
    }
    std::vector<std::unique_ptr<CFakeHost>> hosts;
    std::vector<std::unique_ptr<CCountingClient>> clients;
    for (int i = 0; i < 4; ++i) {
        hosts.push_back(std::make_unique<CFakeHost>());
        clients.push_back(std::make_unique<CCountingClient>());
        clients.back()->Level().SetHost(hosts.back().get());
        if (i == 0) {
            clients.back()->isHost = true;
            clients.back()->SetLocalServer(&server);
        }
        clients.back()->Connect("127.0.0.1", server.Port(), "P" + std::to_string(i + 1));
        PumpUntil([&] { return clients.back()->GetOwnId() > 0 && server.HostClientId() > 0; });
    }
    PumpUntil([&] { return server.ClientRecords().size() == 4; });
    clients[0]->Level().m_settings.players = 4;
    clients[0]->SendSettings();
    PumpUntil([&] { return server.Level().m_settings.players == 4; });
    clients[0]->SendStartGame();
    if (!PumpUntil([&] { return server.State() == CBrassyServer::STATE_RUNNING; })) {
        state.SkipWithError("the game did not start");
        return;
    }
    CLevel& level = server.Level();
    // Untouchable figures keep the game running for the whole minute; the
    // work per tick stays the same.
    for (int p = 0; p < 4; ++p)
        if (CPlayer* player = level.FindPlayer(p))
            player->m_collidable = false;
    const int kinds[] = {UNIT_ZADIZE, UNIT_GUITARO, UNIT_MADPHONE, UNIT_TRIEN, UNIT_CYMBOMB, UNIT_PIANHA};
    for (int i = 0; i < 30; ++i) {
        auto monster = CreateMonster(kinds[i % 6]);
        monster->m_emergeTimer = 0.0f;
        CUnit* added = level.AddUnit(std::move(monster), i % 14, 2 + (i / 14) * 4);
        added->m_authoritative = true;
        server.UnitSpawned(*added);
    }
    platform::net::Pump(0);

    const uint64_t before = clients[1]->received;
    int64_t ticks = 0;
    for (auto _ : state) {
        server.ServerTick(1.0f / 60.0f);
        platform::net::Pump(0);
        ++ticks;
    }
    PumpUntil([&] { return false; });
    const double seconds = static_cast<double>(ticks) / 60.0;
    state.counters["bytes_per_s_per_client"] = static_cast<double>(clients[1]->received - before) / seconds;
    state.counters["running"] = server.State() == CBrassyServer::STATE_RUNNING ? 1 : 0;
    state.counters["monsters"] = static_cast<double>(level.CollectUnits(UNIT_ZADIZE).size() +
                                                     level.CollectUnits(UNIT_GUITARO).size() +
                                                     level.CollectUnits(UNIT_MADPHONE).size() +
                                                     level.CollectUnits(UNIT_TRIEN).size() +
                                                     level.CollectUnits(UNIT_CYMBOMB).size() +
                                                     level.CollectUnits(UNIT_PIANHA).size());
    clients.clear();
    server.StopLounge();
    std::filesystem::remove_all(dir);
}
// A minute of play.
BENCHMARK(ServerTick)->Unit(benchmark::kMicrosecond)->Iterations(3600);

}  // namespace
