#include "frame/Event.h"

bool CEventQueue::Send(const CEvent& event)
{
    return listeners_.Send([&event](CEventListener* listener) { return listener->OnEvent(event); });
}

void CEventQueue::Post(const CEvent& event)
{
    for (CEventListener* listener : listeners_.Listeners())
        listener->Inbox().push_back(event);
}

void CEventQueue::Drain()
{
    listeners_.ForEach([this](CEventListener* listener) {
        auto& inbox = listener->Inbox();
        while (!inbox.empty()) {
            // Copied out first: the handler may post into this same inbox,
            // or remove and delete the listener itself.
            CEvent event = inbox.front();
            inbox.pop_front();
            if (listener->OnEvent(event))
                break;
            if (!listeners_.Contains(listener))
                break;
        }
    });
}
