/*
 * Drives the stack of game states with probes that write each call into a log, then compares the
 * whole log, so that order counts as much as content. Without an event queue a switch happens
 * inside the call; with one, ChangeState waits until the queue is drained and a listener hands the
 * event back to the manager. Later tests use a whole application that never runs its loop, to see
 * how updates, drawing, ticks and music reach their targets.
 */
#include "app/GameApp.h"
#include "app/GameState.h"

#include "frame/Event.h"
#include "util/DebugLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

class ProbeState : public CGameState {
public:
    // Keeps a reference to the log and writes to it even from the destructor, so the log has to
    // outlive the state. That is why tests declare it before the manager or the application:
    // locals are destroyed in reverse order.
    ProbeState(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    ~ProbeState() override { log_.push_back("delete " + name_); }
    void OnEnter() override { log_.push_back("enter " + name_); }
    void OnLeave() override { log_.push_back("leave " + name_); }
    void Draw(CGfxPage*) override { log_.push_back("draw " + name_); }
    void Update(float dt) override { log_.push_back("update " + name_ + " " + std::to_string(dt)); }
    void Tick() override { log_.push_back("tick " + name_); }

private:
    std::string name_;
    Log& log_;
};

// The application's own listener: carries out the switches it receives.
class SwitchListener : public CEventListener {
public:
    explicit SwitchListener(CGameStateManager& states) : states_(states) {}
    bool OnEvent(const CEvent& event) override { return states_.HandleSwitch(event); }

private:
    CGameStateManager& states_;
};

// Wires a queue and a manager together as the switches need. The listener is built from the
// manager, so it is declared after it.
struct QueuedStates {
    CEventQueue queue;
    CGameStateManager states;
    SwitchListener listener{states};
    QueuedStates()
    {
        queue.AddListener(&listener);
        // From here on ChangeState is deferred, while PushState still enters its state at once.
        states.SetQueue(&queue);
    }
    ~QueuedStates()
    {
        // States go first, while the queue still exists, since each one on the stack has its own
        // listener registered there.
        states.PopAll();
        queue.RemoveListener(&listener);
    }
};

TEST(AppStateManager, WithoutAQueueSwitchesAtOnce)
{
    Log log;
    CGameStateManager states;
    states.PopState();  // empty: nothing happens
    states.PushState(std::make_unique<ProbeState>("a", log));
    states.ChangeState(std::make_unique<ProbeState>("b", log));
    ASSERT_EQ(states.Count(), 1u);
    states.PopState();
    EXPECT_TRUE(states.Empty());
    // The old state is left and deleted before the new one is entered, so the two are never active
    // together.
    EXPECT_EQ(log, (Log{"enter a", "leave a", "delete a", "enter b", "leave b", "delete b"}));
}

TEST(AppStateManager, WithAQueueSwitchesWaitForTheDrain)
{
    Log log;
    QueuedStates q;
    q.states.PushState(std::make_unique<ProbeState>("a", log));
    EXPECT_TRUE(q.queue.HasListener(&q.states.Top()->Listener()));
    q.states.ChangeState(std::make_unique<ProbeState>("b", log));
    // Until the drain the old state stays on top and the log shows no trace of the switch.
    EXPECT_EQ(q.states.Count(), 1u);
    EXPECT_EQ(log, (Log{"enter a"}));
    q.queue.Drain();
    EXPECT_EQ(log, (Log{"enter a", "leave a", "delete a", "enter b"}));
    EXPECT_EQ(q.states.PendingCount(), 0u);
}

TEST(AppStateManager, ChangeStateTwiceBeforeTheDrainPopsAndPushesTwice)
{
    Log log;
    QueuedStates q;
    q.states.PushState(std::make_unique<ProbeState>("a", log));
    q.states.ChangeState(std::make_unique<ProbeState>("b", log));
    q.states.ChangeState(std::make_unique<ProbeState>("c", log));
    q.queue.Drain();
    // Switches are carried out one by one and not merged: b is entered and left again although c
    // was already waiting.
    EXPECT_EQ(log, (Log{"enter a", "leave a", "delete a", "enter b", "leave b", "delete b", "enter c"}));
    ASSERT_EQ(q.states.Count(), 1u);
    // The popped states' listeners left the queue with them.
    EXPECT_EQ(q.queue.Listeners().Size(), 2u);
}

TEST(AppStateManager, AStateMayReplaceItselfFromItsOwnHandlers)
{
    // A screen that switches from its event handler (its listener is
    // dispatched in the same drain that carries the switch out).
    class SelfSwitching : public CGameState {
    public:
        SelfSwitching(CGameStateManager& states, Log& log) : states_(states), log_(log) {}
        void Draw(CGfxPage*) override {}
        bool OnEvent(const CEvent& e) override
        {
            // An immediate switch would delete this object while its own handler is still running;
            // the queue puts the switch off until a later drain.
            if (e.name == "go")
                states_.ChangeState(std::make_unique<ProbeState>("next", log_));
            return false;
        }

    private:
        CGameStateManager& states_;
        Log& log_;
    };
    Log log;
    QueuedStates q;
    q.states.PushState(std::make_unique<SelfSwitching>(q.states, log));
    q.queue.Post(CEvent("go"));
    q.queue.Drain();  // the state asks for the switch
    q.queue.Drain();  // and the next drain carries it out
    // The switching state logs nothing itself, so the only line comes from its successor.
    EXPECT_EQ(log, (Log{"enter next"}));
    // Posted once the old state is gone: delivery must no longer reach its listener, and the stack
    // stays as it is.
    q.queue.Post(CEvent("after"));
    q.queue.Drain();
    EXPECT_EQ(q.states.Count(), 1u);
}

TEST(AppStateManager, PopAllTakesEveryStateDownTopFirstAndIsSafeToRepeat)
{
    Log log;
    QueuedStates q;
    q.states.PushState(std::make_unique<ProbeState>("a", log));
    q.states.PushState(std::make_unique<ProbeState>("b", log));
    q.states.PopAll();
    q.states.PopAll();
    EXPECT_EQ(log, (Log{"enter a", "enter b", "leave b", "delete b", "leave a", "delete a"}));
    // Only the fixture's own listener is left; those of both states went with them.
    EXPECT_EQ(q.queue.Listeners().Size(), 1u);
}

TEST(AppStateManager, LogsEveryScreenEntered)
{
    Log log;
    debuglog::Capture capture;
    CGameStateManager states;
    states.PushState(std::make_unique<ProbeState>("a", log));
    // The line names the class of the state, with its namespace, and not the name "a" given to the
    // probe.
    EXPECT_TRUE(capture.Contains("Screen (anonymous namespace)::ProbeState entered."));
    states.PopAll();
}

// The game's fan-out over the stack, on an application that never runs.
TEST(AppGame, UpdateDrawAndTickFanOut)
{
    Log log;
    CGameApp app;
    app.States().PushState(std::make_unique<ProbeState>("low", log));
    app.States().PushState(std::make_unique<ProbeState>("top", log));
    // Drops the two enter lines, so that the comparison below sees only the fan-out.
    log.clear();
    app.FrameUpdate(0.5f);
    app.Draw(nullptr);
    app.Tick();
    app.ToggleConsole();
    app.Tick();  // console open: no tick
    app.ToggleConsole();
    // Each state is updated and drawn from the bottom up, but only the top one gets the real time
    // step; the one below gets 0. Of the two ticks just the one with the console closed arrives,
    // and only at the top state.
    EXPECT_EQ(log, (Log{"update low 0.000000", "update top 0.500000", "draw low", "draw top", "tick top"}));
    app.Exit();
    app.Exit();
    EXPECT_TRUE(app.States().Empty());
}

}  // namespace

#include "platform/Platform.h"
#include "sound/MusicPlayer.h"

#include <filesystem>
#include <fstream>

namespace {

// A one-note standard MIDI file.
void WriteTune(const std::filesystem::path& path)
{
    // The header sets 96 ticks to the beat, so the delta time 0x60 = 96 before the note-off is one
    // beat. The track length of 12 counts three events of four bytes each and must be changed
    // along with them.
    const unsigned char bytes[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
        'M', 'T', 'r', 'k', 0, 0, 0, 12,
        0x00, 0x90, 60, 100,   // note on
        0x60, 0x80, 60, 0,     // note off a beat later
        0x00, 0xFF, 0x2F, 0x00 // end of track
    };
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(AppGame, SetMusicStartsTheChosenPieceAndLeavesTheCurrentOneAlone)
{
    namespace fs = std::filesystem;
    platform::UseHeadless();
    const fs::path home = fs::path(::testing::TempDir()) / "brassy_music_home";
    fs::create_directories(home / "sfx");
    WriteTune(home / "sfx" / "title.mid");
    platform::SetProgramDirectory(home.string());

    CGameApp app;
    CMusicPlayer& player = app.Context().Music();
    if (!player.Init() || !player.HasSoundFont())
        GTEST_SKIP() << "no synthesiser available";
    app.SetMusic(1);
    EXPECT_EQ(GameData().music, 1);
    EXPECT_TRUE(player.IsPlaying());
    app.SetMusic(1);  // the same piece: nothing happens
    EXPECT_TRUE(player.IsPlaying());
    // The choice is recorded even though nothing can be played, so the music number alone does not
    // tell whether the player is running.
    app.SetMusic(2);  // no such file: the title music stops anyway
    EXPECT_EQ(GameData().music, 2);
    EXPECT_FALSE(player.IsPlaying());
    app.SetMusic(0);
    EXPECT_EQ(GameData().music, 0);
    // The player is shut down before the tune it was given is deleted.
    player.Shutdown();
    platform::SetProgramDirectory("");
    fs::remove_all(home);
}

}  // namespace
