/*
 * Checks how CEventQueue delivers events, directly through Send and by way of per-listener inboxes
 * through Post and Drain. Recorder listeners append "listener:event" to one log per test, so a
 * single comparison shows both who was called and in which order. Several tests give a Recorder an
 * action that adds or removes listeners or stops the queue while a delivery is still running.
 */
#include "frame/Event.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records what it received and runs an optional action from inside OnEvent.
class Recorder : public CEventListener {
public:
    Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    bool OnEvent(const CEvent& event) override
    {
        log_.push_back(name_ + ":" + event.name);
        // Runs before consume is read, so an action can decide the result for the very event it
        // handles. It must not destroy its own Recorder, whose member is read afterwards.
        if (action)
            action(event);
        return consume;
    }
    std::function<void(const CEvent&)> action;
    bool consume = false;

private:
    std::string name_;
    // Held by reference so that several recorders share one sequence; the log has to outlive them.
    std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

TEST(EventQueue, SendReachesEveryListenerInOrderAndReportsConsumption)
{
    Log log;
    Recorder a("a", log), b("b", log);
    CEventQueue queue;
    queue.AddListener(&a);
    queue.AddListener(&b);
    queue.AddListener(&a);  // already there
    EXPECT_FALSE(queue.Send(CEvent("x")));
    b.consume = true;
    EXPECT_TRUE(queue.Send(CEvent("y")));
    EXPECT_EQ(log, (Log{"a:x", "b:x", "a:y", "b:y"}));
}

TEST(EventQueue, SelfRemovalDuringSendEndsTheSend)
{
    Log log;
    Recorder a("a", log), b("b", log), c("c", log);
    CEventQueue queue;
    for (auto* r : {&a, &b, &c})
        queue.AddListener(r);
    // Removing itself cuts the send short: c misses "1" although it is still registered, then gets
    // "2" right after a.
    b.action = [&](const CEvent&) { queue.RemoveListener(&b); };
    queue.Send(CEvent("1"));
    queue.Send(CEvent("2"));
    EXPECT_EQ(log, (Log{"a:1", "b:1", "a:2", "c:2"}));
}

TEST(EventQueue, ListenersAddedDuringSendJoinAfterIt)
{
    Log log;
    Recorder a("a", log), late("late", log);
    CEventQueue queue;
    queue.AddListener(&a);
    a.action = [&](const CEvent&) { queue.AddListener(&late); };
    queue.Send(CEvent("1"));
    EXPECT_EQ(log, (Log{"a:1"}));
    EXPECT_TRUE(queue.HasListener(&late));
    a.action = nullptr;
    queue.Send(CEvent("2"));
    EXPECT_EQ(log, (Log{"a:1", "a:2", "late:2"}));
}

TEST(EventQueue, StopFlagEndsOnlyTheCurrentSend)
{
    Log log;
    Recorder a("a", log), b("b", log);
    CEventQueue queue;
    queue.AddListener(&a);
    queue.AddListener(&b);
    a.action = [&](const CEvent& e) {
        if (e.name == "1")
            queue.Stop();
    };
    queue.Send(CEvent("1"));
    // No reset is needed in between: b misses "1" but receives "2".
    queue.Send(CEvent("2"));
    EXPECT_EQ(log, (Log{"a:1", "a:2", "b:2"}));
}

TEST(EventQueue, RemovingAnotherListenerDuringSendSkipsIt)
{
    // The removed listener is usually deleted right away by its owner.
    Log log;
    Recorder a("a", log);
    auto b = std::make_unique<Recorder>("b", log);
    CEventQueue queue;
    queue.AddListener(&a);
    queue.AddListener(b.get());
    a.action = [&](const CEvent&) {
        queue.RemoveListener(b.get());
        // The object is gone while Send is still running, so the queue may not touch that pointer
        // again after RemoveListener.
        b.reset();
    };
    queue.Send(CEvent("1"));
    EXPECT_EQ(log, (Log{"a:1"}));
}

TEST(EventQueue, DrainDeliversInboxesAndLeavesEventsAfterAConsumedOne)
{
    Log log;
    Recorder a("a", log), b("b", log);
    CEventQueue queue;
    queue.AddListener(&a);
    queue.AddListener(&b);
    // Set anew for each event: true for "1", false for "2".
    a.action = [&](const CEvent& e) { a.consume = e.name == "1"; };
    queue.Post(CEvent("1"));
    queue.Post(CEvent("2"));
    queue.Drain();
    // Consuming "1" holds back only a's own "2", which waits in its inbox for the next Drain; b
    // still gets both events.
    EXPECT_EQ(log, (Log{"a:1", "b:1", "b:2"}));
    EXPECT_EQ(a.Inbox().size(), 1u);
    queue.Drain();
    EXPECT_EQ(log.back(), "a:2");
    EXPECT_TRUE(a.Inbox().empty());
}

TEST(EventQueue, ChangesDuringDrainTakeEffectWhenItEnds)
{
    // A handler that replaces a later listener (as a screen switch does):
    // the removed one is not called again, the new one only gets later posts.
    Log log;
    Recorder a("a", log);
    auto old = std::make_unique<Recorder>("old", log);
    Recorder fresh("new", log);
    CEventQueue queue;
    queue.AddListener(&a);
    queue.AddListener(old.get());
    a.action = [&](const CEvent& e) {
        if (e.name != "switch")
            return;
        queue.RemoveListener(old.get());
        // Destroyed with "switch" posted but not yet delivered to it, so Drain has to skip this
        // listener.
        old.reset();
        queue.AddListener(&fresh);
    };
    queue.Post(CEvent("switch"));
    queue.Drain();
    EXPECT_EQ(log, (Log{"a:switch"}));
    queue.Post(CEvent("next"));
    queue.Drain();
    EXPECT_EQ(log, (Log{"a:switch", "a:next", "new:next"}));
}

}  // namespace
