/*
 * Keeps the element tree alive and carries events through it. A parent owns its children, while
 * focus, capture, modal, hover and drag are plain pointers into the tree that have to be cleared
 * before their target goes; SetFocus, SetCapture and the drag code keep theirs in the root, modal
 * and hover belong to each level. An event enters HandleEvent, goes first to the focused, dragged
 * or captured component, otherwise down one child at a time in that child's coordinates, and what
 * no child takes ends in OwnEvent, which changes state or notifies listeners. Closing only marks
 * and queues a component, so it still exists while handlers up the call stack finish.
 */
#include "gui/Gui.h"

#include "gui/Desktop.h"
#include "util/XML.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------- notifier

void CNotifier::RemoveAllListeners()
{
    for (CGuiListener* listener : listeners_.Listeners())
        listeners_.Remove(listener);
    if (listeners_.Depth() > 0)
        listeners_.Stop();
}

bool CNotifier::Dispatch(const GuiNotification& notification)
{
    return listeners_.Send([&](CGuiListener* listener) { return listener->OnEvent(notification); });
}

// ---------------------------------------------------------------- element

CGuiElement::~CGuiElement()
{
    // Every child hears that it leaves while its siblings still exist (hot
    // tips detach from their targets then); only then are they destroyed.
    for (auto& child : children_) {
        // Both parent links are cut before the event goes out, so a handler that calls GetRoot()
        // gets the child itself and cannot climb into the element being destroyed.
        child->parent_ = nullptr;
        if (auto* component = dynamic_cast<CComponent*>(child.get()))
            component->parentComponent_ = nullptr;
        GuiEvent removed;
        removed.type = GE_REMOVED;
        child->HandleEvent(removed);
    }
    // The queue holds plain pointers into children_, so it is emptied before the children it
    // points to are destroyed.
    deleteLater_.clear();
    children_.clear();
    if (parent_)
        parent_->Forget(this);
    // The parent clears its own modal and hover pointers, but focus, capture and drag sit at the
    // top of the tree, so the current desktop is told as well. An element already detached has no
    // parent, and then this is the only call that reaches those pointers.
    if (CGuiDesktop* desktop = CGuiDesktop::Current(); desktop && desktop != this)
        desktop->Forget(this);
}

bool CGuiElement::IsChild(const CGuiElement* element) const
{
    for (const auto& child : children_)
        if (child.get() == element)
            return true;
    return false;
}

// Only addresses are compared, never followed, so this can be called with an element that is
// halfway through its destructor.
void CGuiElement::Forget(const CGuiElement* element)
{
    if (focus_ == element)
        focus_ = nullptr;
    if (capture_ == element)
        capture_ = nullptr;
    if (modal_ == element)
        modal_ = nullptr;
    if (dragged_ == element)
        dragged_ = nullptr;
    if (hover_ == element)
        hover_ = nullptr;
}

// Takes ownership and returns a plain pointer for the caller to keep using; a null child gives
// null. GE_ADDED is sent last, so its handler already finds the parent link set and the child in
// the list.
CGuiElement* CGuiElement::AddChild(std::unique_ptr<CGuiElement> child)
{
    if (!child || child.get() == this)
        return nullptr;
    CGuiElement* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    GuiEvent added;
    added.type = GE_ADDED;
    raw->HandleEvent(added);
    return raw;
}

// Hands ownership back to the caller; dropping the result destroys the child. A pointer that is
// not a direct child gives null and changes nothing. ReleaseCapture runs while the child is still
// attached, so its GN_CAPTURE_LOST goes out from inside the tree, whereas GE_REMOVED arrives once
// the parent link is gone.
std::unique_ptr<CGuiElement> CGuiElement::RemoveChild(CGuiElement* child)
{
    auto it = std::find_if(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
    if (it == children_.end())
        return nullptr;
    CGuiElement* root = GetRoot();
    if (root->focus_ == child)
        root->focus_ = nullptr;
    if (modal_ == child)
        modal_ = nullptr;
    if (hover_ == child)
        hover_ = nullptr;
    if (root->capture_ == child)
        root->ReleaseCapture();
    std::unique_ptr<CGuiElement> owned = std::move(*it);
    children_.erase(it);
    deleteLater_.erase(std::remove(deleteLater_.begin(), deleteLater_.end(), child), deleteLater_.end());
    owned->parent_ = nullptr;
    GuiEvent removed;
    removed.type = GE_REMOVED;
    owned->HandleEvent(removed);
    return owned;
}

void CGuiElement::DeleteChildren()
{
    // The element base keeps no components of its own to delete; it only lets
    // go of the references into the list.
    CGuiElement* root = GetRoot();
    for (const auto& child : children_) {
        if (root->focus_ == child.get())
            root->focus_ = nullptr;
        if (root->capture_ == child.get())
            root->capture_ = nullptr;
        if (modal_ == child.get())
            modal_ = nullptr;
    }
    hover_ = nullptr;
    deleteLater_.clear();
    children_.clear();
}

// Closes without destroying: the child stays in children_ and is queued in deleteLater_.
// GE_CLOSING must go out first, because its GN_CLOSED needs listeners that are still attached and
// a sender not yet marked CF_DEAD. The IsDead() test keeps a second call from queuing the same
// child twice.
void CGuiElement::CloseChild(CGuiElement* child)
{
    auto* component = dynamic_cast<CComponent*>(child);
    if (!component || component->IsDead() || !IsChild(child))
        return;
    GuiEvent closing;
    closing.type = GE_CLOSING;
    component->HandleEvent(closing);
    CGuiElement* root = GetRoot();
    if (root->focus_ == child)
        root->focus_ = nullptr;
    if (modal_ == child)
        modal_ = nullptr;
    if (hover_ == child)
        hover_ = nullptr;
    if (root->capture_ == child)
        root->capture_ = nullptr;
    if (root->dragged_ == child)
        root->dragged_ = nullptr;
    component->RemoveAllListeners();
    deleteLater_.push_back(child);
    // Each level queues its own children in its own deleteLater_. The loop counts by index because
    // a listener that hears of the closing may add a child, and a growing vector would invalidate
    // iterators.
    for (size_t i = 0; i < component->children_.size(); ++i)
        component->CloseChild(component->children_[i].get());
    component->flags_ |= CF_DEAD;
}

// CloseChild leaves children_ as it is, so the index stays in step while closing. With onlyHidden
// set, visible components are left open.
void CGuiElement::CloseChildren(bool onlyHidden)
{
    for (size_t i = 0; i < children_.size(); ++i) {
        auto* component = dynamic_cast<CComponent*>(children_[i].get());
        if (component && (!onlyHidden || !component->IsVisible()))
            CloseChild(component);
    }
}

// Flips each child by itself rather than setting a common state: with one child shown and one
// hidden, the two swap.
void CGuiElement::ToggleChildren()
{
    for (auto& child : children_)
        if (auto* component = dynamic_cast<CComponent*>(child.get()))
            component->flags_ ^= CF_HIDDEN;
}

CGuiElement* CGuiElement::GetRoot()
{
    CGuiElement* element = this;
    while (element->parent_)
        element = element->parent_;
    return element;
}

// Climbs from the element through its parent components; meeting modal_ on the way, the element
// itself included, means inside. Without a modal component nothing is outside, and with one, null
// or an element that is no component counts as outside.
bool CGuiElement::IsOutsideModal(const CGuiElement* element) const
{
    if (!modal_)
        return false;
    for (auto* c = dynamic_cast<const CComponent*>(element); c; c = c->GetParentComponent())
        if (c == modal_)
            return false;
    return true;
}

bool CGuiElement::NotifyListeners(CComponent* sender, int32_t id, uint32_t code, int32_t p1, int32_t p2, int32_t p3,
                                  int32_t p4)
{
    if (!sender)
        return false;
    GuiNotification n{code, id, p1, p2, p3, p4, sender};
    return sender->Dispatch(n);
}

// The root's listeners hear first, then the sender's own. Death is checked once at the start, so a
// sender closed by a root listener still passes through the second call.
void CGuiElement::NotifyRoot(CComponent* sender, int32_t id, uint32_t code, int32_t p1, int32_t p2, int32_t p3,
                             int32_t p4)
{
    if (!sender || sender->IsDead())
        return;
    if (CGuiElement* root = GetRoot()) {
        GuiNotification n{code, id, p1, p2, p3, p4, sender};
        root->Dispatch(n);
    }
    NotifyListeners(sender, id, code, p1, p2, p3, p4);
}

// Called on any element, this climbs to the root, which holds the one capture. The new holder is
// stored before anyone is notified, so listeners of the old one already see the change. Capturing
// the same component again repeats only GN_CAPTURE_GAINED; null just takes the capture away.
void CGuiElement::SetCapture(CComponent* component)
{
    CGuiElement* root = GetRoot();
    if (root != this) {
        root->SetCapture(component);
        return;
    }
    CComponent* old = capture_;
    capture_ = component;
    if (old && old != component)
        old->Notify(GN_CAPTURE_LOST, 0);
    if (component)
        component->Notify(GN_CAPTURE_GAINED);
}

void CGuiElement::ReleaseCapture()
{
    CGuiElement* root = GetRoot();
    if (root != this) {
        root->ReleaseCapture();
        return;
    }
    // The pointer is cleared before the notification, so a listener that captures again from
    // inside GN_CAPTURE_LOST keeps what it took.
    CComponent* old = capture_;
    capture_ = nullptr;
    if (old)
        old->Notify(GN_CAPTURE_LOST, 0);
}

void CGuiElement::SetFocus(CComponent* component)
{
    CGuiElement* root = GetRoot();
    if (root != this) {
        root->SetFocus(component);
        return;
    }
    if (focus_ == component)
        return;
    if (CComponent* old = focus_) {
        // Pointer and flag are cleared before the old component hears of it; otherwise a handler
        // asking for the focus would still find the old one, and the test below could not tell
        // whether a listener had set a new one.
        focus_ = nullptr;
        old->flags_ &= ~CF_FOCUS;
        GuiEvent lost;
        lost.type = GE_FOCUS_LOST;
        old->HandleEvent(lost);
        NotifyRoot(old, old->GetId(), GN_FOCUS_LOST);
        // A listener of the old focus may have moved the focus itself (a
        // drop-down list closing hands it back to its combo box); start over
        // so that the flags stay in step with the one focus.
        if (focus_) {
            SetFocus(component);
            return;
        }
    }
    // A null or dead component stops here, after the old focus has been taken away, so the tree is
    // left with no focus at all.
    if (component && !component->IsDead()) {
        component->flags_ |= CF_FOCUS;
        focus_ = component;
        GuiEvent gained;
        gained.type = GE_FOCUS_GAINED;
        component->HandleEvent(gained);
        NotifyRoot(component, component->GetId(), GN_FOCUS_GAINED);
    }
}

// The point is in this element's client coordinates and is tested against each child's full
// rectangle, frame included. Searching from the back lets the child added last win where several
// overlap. A child at 10,20 sized 30 by 10 is hit at 39,29 but not at 40,29.
CComponent* CGuiElement::ChildAt(GuiPoint point) const
{
    for (size_t i = children_.size(); i-- > 0;) {
        auto* child = dynamic_cast<CComponent*>(children_[i].get());
        if (child && child->IsVisible() && child->IsInside({point.x - child->X(), point.y - child->Y()}))
            return child;
    }
    return nullptr;
}

bool CGuiElement::HandleEvent(const GuiEvent& event)
{
    if (inputBlocked_)
        return true;
    const bool keyEvent = event.type == GE_KEY_DOWN || event.type == GE_KEY_UP || event.type == GE_CHAR;
    // Keys go to the focus before anything else. A hidden or disabled focus swallows them, while a
    // key that a usable focus declines carries on and can still move the focus through Navigate at
    // the root.
    if (focus_ && keyEvent) {
        if (focus_->IsVisible() && focus_->IsEnabled()) {
            if (focus_->HandleEvent(event))
                return true;
        } else {
            return true;
        }
    }
    if (!parent_) {
        // During a drag every event but a mouse move is swallowed here. Letting go of the button
        // does not end the drag by itself; the next move that reports none of the three low button
        // bits does.
        if (dragged_) {
            if (event.type != GE_MOUSE_MOVE)
                return true;
            if ((event.buttons & 7) == 0) {
                dragged_->flags_ &= ~CF_DRAGGING;
                dragged_ = nullptr;
                return true;
            }
            CComponent* dragged = dragged_;
            // The component moves by the distance since the last event, and the anchor then
            // follows the pointer. At X 50 with the anchor at 200, an event at 207 moves it to 57
            // and leaves the anchor at 207; without that update the 7 would be added again on the
            // next move.
            const int nx = dragged->X() + (event.x - dragged->dragAnchor_.x);
            const int ny = dragged->Y() + (event.y - dragged->dragAnchor_.y);
            dragged->dragAnchor_ = {event.x, event.y};
            dragged->Move(nx, ny);
            return true;
        }
        const bool mouseEvent = event.type == GE_MOUSE_MOVE || event.type == GE_WHEEL ||
                                event.type == GE_LBUTTON_DOWN || event.type == GE_LBUTTON_UP ||
                                event.type == GE_RBUTTON_DOWN || event.type == GE_RBUTTON_UP;
        // A captured component gets mouse events wherever the pointer is. RouteMouse is bypassed,
        // so entering and leaving have to be worked out here: p is in client coordinates, and
        // adding the client origin gives the outer coordinates IsInside expects.
        if (capture_ && mouseEvent) {
            CComponent* capture = capture_;
            GuiPoint p{event.x, event.y};
            capture->ScreenToClient(p);
            const GuiPoint origin = capture->GetClientOrigin();
            const bool inside = capture->IsInside({p.x + origin.x, p.y + origin.y});
            GuiEvent crossing;
            crossing.buttons = event.buttons;
            crossing.x = p.x;
            crossing.y = p.y;
            if (inside && !(capture->flags_ & CF_MOUSEOVER)) {
                capture->flags_ |= CF_MOUSEOVER;
                crossing.type = GE_MOUSE_ENTER;
                capture->HandleEvent(crossing);
            } else if (!inside && (capture->flags_ & CF_MOUSEOVER)) {
                capture->flags_ &= ~CF_MOUSEOVER;
                crossing.type = GE_MOUSE_LEAVE;
                capture->HandleEvent(crossing);
            }
            // A handler of the crossing event may have released or moved the capture. The event
            // then counts as handled and goes no further, and the old pointer is only compared,
            // not used.
            if (capture_ != capture)
                return true;
            GuiEvent converted = event;
            converted.x = p.x;
            converted.y = p.y;
            capture->HandleEvent(converted);
            return true;
        }
    }
    switch (event.type) {
    case GE_MOUSE_LEAVE:
        // hover_ is cleared before the call. The child runs this same case for its own hovered
        // child, so the leave travels to the deepest component, which reports it first, and the
        // false returned here lets each level on the way back report its own.
        if (auto* hover = dynamic_cast<CComponent*>(hover_)) {
            hover_ = nullptr;
            hover->flags_ &= ~CF_MOUSEOVER;
            GuiEvent left = event;
            hover->HandleEvent(left);
        }
        hover_ = nullptr;
        return false;
    case GE_MOUSE_MOVE:
    case GE_WHEEL:
    case GE_LBUTTON_DOWN:
    case GE_LBUTTON_UP:
    case GE_RBUTTON_DOWN:
    case GE_RBUTTON_UP:
        return RouteMouse(event);
    case GE_KEY_DOWN:
        return parent_ ? false : Navigate(event);
    default:
        return false;
    }
}

// Passes a mouse event one level down; the child's HandleEvent repeats this for its own children.
// A child outside the modal component gets nothing, and the hover is left as it was.
bool CGuiElement::RouteMouse(const GuiEvent& event)
{
    CComponent* child = ChildAt({event.x, event.y});
    if (child && IsOutsideModal(child))
        return false;
    if (child != hover_) {
        // A leave is sent only when CF_MOUSEOVER is set, which pairs it with an earlier enter. The
        // new child's flag is not set here: OwnEvent does that on the first move that reaches it,
        // so a click or wheel turn alone makes no enter.
        if (auto* old = dynamic_cast<CComponent*>(hover_); old && (old->flags_ & CF_MOUSEOVER)) {
            old->flags_ &= ~CF_MOUSEOVER;
            GuiEvent left;
            left.type = GE_MOUSE_LEAVE;
            left.buttons = event.buttons;
            old->HandleEvent(left);
        }
        hover_ = child;
    }
    if (!child)
        return false;
    const GuiPoint outer{event.x - child->X(), event.y - child->Y()};
    const GuiPoint origin = child->GetClientOrigin();
    const GuiPoint client{outer.x - origin.x, outer.y - origin.y};
    GuiEvent routed = event;
    // A move over the frame becomes GE_FRAME_MOVE in outer coordinates. With a child at X 100 and
    // a client origin of 2, a move at 101 gives outer 1 and client -1, so it is a frame move.
    // Buttons and wheel keep their type and client coordinates, and OwnEvent recognises a press on
    // the frame by such out-of-range values.
    if (event.type != GE_MOUSE_MOVE || child->IsInClient(client)) {
        routed.x = client.x;
        routed.y = client.y;
    } else {
        routed.type = GE_FRAME_MOVE;
        routed.x = outer.x;
        routed.y = outer.y;
    }
    return child->HandleEvent(routed);
}

bool CGuiElement::Navigate(const GuiEvent& event)
{
    // FindInDirection switches on these same key numbers, so the two places have to change
    // together.
    constexpr int kTab = 15, kUp = 200, kLeft = 203, kRight = 205, kDown = 208;
    if (event.key == kTab) {
        bool backwards = false;
        if (auto* desktop = dynamic_cast<CGuiDesktop*>(this))
            backwards = desktop->Input().ShiftDown();
        CComponent* next = NextTabStop(focus_, backwards);
        // With no tab stop, or only the focused one, nothing changes and the key is reported as
        // not handled.
        if (next != focus_) {
            SetFocus(next);
            return true;
        }
    }
    if (!focus_)
        return false;
    if (event.key != kUp && event.key != kLeft && event.key != kRight && event.key != kDown)
        return false;
    CComponent* found = FindInDirection(focus_, event.key);
    if (!found || found == focus_)
        return false;
    SetFocus(found);
    return true;
}

void CGuiElement::CollectTabStops(std::vector<CComponent*>& out) const
{
    for (const auto& element : children_) {
        auto* child = dynamic_cast<CComponent*>(element.get());
        // Closed, hidden and disabled components cannot take the focus.
        if (!child || !child->IsVisible() || !child->IsEnabled())
            continue;
        // A tab stop is not opened, so a control built from several parts counts as one stop; only
        // containers that are not stops themselves are searched.
        if (child->GetFlags() & CF_TABSTOP)
            out.push_back(child);
        else
            child->CollectTabStops(out);
    }
}

// Tab order is the order of the tab stops in the whole subtree, containers
// opened in place, so Tab walks on from the current component wherever it sits.
CComponent* CGuiElement::NextTabStop(CComponent* current, bool backwards)
{
    std::vector<CComponent*> stops;
    CollectTabStops(stops);
    if (stops.empty())
        return current;
    // Reversing the list lets both directions share one search. With stops A, B, C, Tab on C wraps
    // to A and backwards from A gives C. When the current component is not in the list, or is
    // null, the walk starts at the first stop, or at the last when going backwards.
    if (backwards)
        std::reverse(stops.begin(), stops.end());
    auto it = std::find(stops.begin(), stops.end(), current);
    if (it == stops.end() || ++it == stops.end())
        return stops.front();
    return *it;
}

// Looks for the nearest tab stop whose centre lies within 45 degrees of the
// direction, measured from the current component's centre.
CComponent* CGuiElement::FindInDirection(CComponent* current, int key)
{
    double target = 0;
    switch (key) {
    case 200: target = 90; break;
    case 203: target = 180; break;
    case 208: target = 270; break;
    default: target = 0; break;
    }
    GuiPoint centre{0, 0};
    if (current) {
        const GuiRect r = current->GetAbsoluteRect();
        centre = {r.left + r.Width() / 2, r.top + r.Height() / 2};
    }
    std::vector<CComponent*> stops;
    CollectTabStops(stops);
    // Distances are squared, so this start value limits the search: a centre 316 pixels away still
    // counts (99856), one 317 away does not (100489).
    long long best = 100000;
    CComponent* result = current;
    for (CComponent* candidate : stops) {
        if (candidate == current)
            continue;
        const GuiRect r = candidate->GetAbsoluteRect();
        const long long dx = r.left + r.Width() / 2 - centre.x;
        const long long dy = r.top + r.Height() / 2 - centre.y;
        const long long distance = dx * dx + dy * dy;
        // Screen y grows downwards, so dy is negated to make up 90 degrees. A centre 30 to the
        // right and 40 above lies at about 53 degrees: 37 off up, which accepts it, and 53 off
        // right, which does not. The 315 test covers the wrap at zero, where 350 degrees is only
        // 10 away from right.
        double angle = std::atan2(double(-dy), double(dx)) * 180.0 / M_PI;
        while (angle < 0)
            angle += 360;
        const double diff = std::fabs(angle - target);
        if ((diff <= 45 || diff >= 315) && distance < best) {
            best = distance;
            result = candidate;
        }
    }
    return result;
}

// ---------------------------------------------------------------- component

CComponent::CComponent(int32_t id) : id_(id)
{
    RecalcClientRect();
}

CComponent::CComponent(int x, int y, int width, int height, int32_t id)
    : x_(x), y_(y), width_(width), height_(height), id_(id)
{
    RecalcClientRect();
}

CComponent::CComponent(int x, int y, int width, int height, const std::string& caption, int32_t id)
    : x_(x), y_(y), width_(width), height_(height), caption_(caption), id_(id)
{
    RecalcClientRect();
}

// parentComponent_ is set before the base call because that call sends GE_ADDED, and a handler
// asking for its absolute position needs the link. It stays null under a parent that is no
// component, which is where the coordinate walks stop.
CGuiElement* CComponent::AddChild(std::unique_ptr<CGuiElement> child)
{
    if (auto* component = dynamic_cast<CComponent*>(child.get()))
        component->parentComponent_ = this;
    return CGuiElement::AddChild(std::move(child));
}

// Unlike the base version this sends no GE_REMOVED; it unlinks the child and hands over ownership.
// With both parent links cleared, the child is the root of its own subtree.
std::unique_ptr<CGuiElement> CComponent::RemoveChild(CGuiElement* child)
{
    auto it = std::find_if(children_.begin(), children_.end(), [child](const auto& c) { return c.get() == child; });
    if (it == children_.end())
        return nullptr;
    std::unique_ptr<CGuiElement> owned = std::move(*it);
    children_.erase(it);
    deleteLater_.erase(std::remove(deleteLater_.begin(), deleteLater_.end(), child), deleteLater_.end());
    if (hover_ == child)
        hover_ = nullptr;
    owned->parent_ = nullptr;
    if (auto* component = dynamic_cast<CComponent*>(owned.get()))
        component->parentComponent_ = nullptr;
    return owned;
}

void CComponent::DeleteChildren()
{
    // The list is moved out first, so anything the children's destructors call on this component
    // finds it already empty instead of half destroyed.
    std::vector<std::unique_ptr<CGuiElement>> doomed = std::move(children_);
    children_.clear();
    deleteLater_.clear();
    hover_ = nullptr;
    doomed.clear();
}

CComponent* CComponent::FindById(int32_t id)
{
    return FindInSubtree(id);
}

// Searches depth first in list order, so of two components with the same id the earlier branch
// wins. A dead component is skipped together with everything below it.
CComponent* CGuiElement::FindInSubtree(int32_t id)
{
    for (auto& element : children_) {
        auto* child = dynamic_cast<CComponent*>(element.get());
        if (!child || child->IsDead())
            continue;
        if (child->GetId() == id)
            return child;
        if (CComponent* found = child->FindById(id))
            return found;
    }
    return nullptr;
}

void CComponent::Notify(uint32_t code, int32_t p1, int32_t p2, int32_t p3, int32_t p4)
{
    NotifyListeners(this, id_, code, p1, p2, p3, p4);
}

// Reaches the root's listeners as well as the component's own, but only while it is alive; Notify
// reaches only its own and does not check for death.
void CComponent::NotifyAll(uint32_t code, int32_t p1, int32_t p2, int32_t p3, int32_t p4)
{
    if (!IsDead())
        NotifyRoot(this, id_, code, p1, p2, p3, p4);
}

void CComponent::SetStyle(uint32_t bits, uint32_t mask)
{
    // The mask says which old bits to drop, and the new bits are then added: style 6 with bits 1
    // and mask 3 becomes 5. Bits outside the mask are still set if given.
    style_ = bits | (style_ & ~mask);
    Resize(width_, height_);
}

// Converts a client size to an outer size, or back when add is false. Pieces 3 and 4 are the left
// and right frame, 1 and 6 the top and bottom. With a frame of 2 all round, 96 by 46 becomes 100
// by 50.
void CComponent::AdjustSize(GuiPoint& size, bool add)
{
    const int w = FrameWidth(3) + FrameWidth(4);
    const int h = FrameHeight(1) + FrameHeight(6);
    size.x += add ? w : -w;
    size.y += add ? h : -h;
}

void CComponent::RecalcClientRect()
{
    client_.left = FrameWidth(3);
    client_.top = FrameHeight(1);
    client_.right = width_ - FrameWidth(4);
    client_.bottom = height_ - FrameHeight(6);
}

bool CComponent::IsInClient(GuiPoint p) const
{
    return p.x >= 0 && p.x < client_.Width() && p.y >= 0 && p.y < client_.Height();
}

// Takes outer coordinates, with zero at the corner of the frame, while IsInClient counts from the
// corner of the client area. Mixing them shifts the test by the frame's thickness.
bool CComponent::IsInside(GuiPoint p) const
{
    return p.x >= 0 && p.x < width_ && p.y >= 0 && p.y < height_;
}

int CComponent::FrameWidth(int) const
{
    // The thin edge wins when combined with a sunken or raised one, and a component with no edge
    // bits still has a frame of 1. The piece number makes no difference here.
    if (edge_ & EDGE_THIN)
        return 1;
    if (edge_ & (EDGE_SUNKEN | EDGE_RAISED))
        return 2;
    return 1;
}

int CComponent::FrameHeight(int piece) const
{
    return FrameWidth(piece);
}

// Enable, Move and Resize travel as events so that overriding handlers can see them. They
// therefore do nothing on a dead component, or on one both hidden and disabled, which HandleEvent
// turns away.
void CComponent::Enable(bool enable)
{
    GuiEvent e;
    e.type = GE_ENABLE;
    e.value = enable ? 1 : 0;
    HandleEvent(e);
}

void CComponent::Move(int x, int y)
{
    GuiEvent e;
    e.type = GE_MOVE;
    e.x = x;
    e.y = y;
    HandleEvent(e);
}

void CComponent::Resize(int width, int height)
{
    GuiEvent e;
    e.type = GE_SIZE;
    e.x = width;
    e.y = height;
    HandleEvent(e);
}

void CComponent::SetEdge(uint32_t bits, uint32_t mask)
{
    edge_ = bits | (edge_ & ~mask);
    // The frame's thickness depends on edge_, so resizing to the same size is what brings the
    // client rectangle up to date.
    Resize(width_, height_);
}

uint32_t CComponent::GetColour(int index) const
{
    return index >= 0 && index < kColours ? colours_[size_t(index)] : 0;
}

void CComponent::SetColour(int index, uint32_t argb)
{
    if (index >= 0 && index < kColours)
        colours_[size_t(index)] = argb;
}

GuiRect CComponent::GetAbsoluteRect() const
{
    GuiRect r{0, 0, width_, height_};
    int x = x_, y = y_;
    // Each ancestor adds its position and its client offset, because children are placed relative
    // to the client area. A child at X 10 in a parent at 100 with a frame of 2 starts at 112. The
    // component's own frame is not added, since the result includes it.
    for (const CComponent* p = parentComponent_; p; p = p->parentComponent_) {
        x += p->x_ + p->client_.left;
        y += p->y_ + p->client_.top;
    }
    r.left += x;
    r.right += x;
    r.top += y;
    r.bottom += y;
    return r;
}

void CComponent::ScreenToClient(GuiPoint& p) const
{
    // Starts at the component itself, so its own frame is taken off too. With that same child and
    // a frame of 2 on both, screen X 120 becomes 120 - 12 - 102 = 6.
    for (const CComponent* c = this; c; c = c->parentComponent_) {
        p.x -= c->x_ + c->client_.left;
        p.y -= c->y_ + c->client_.top;
    }
}

void CComponent::ClientToScreen(GuiPoint& p) const
{
    for (const CComponent* c = this; c; c = c->parentComponent_) {
        p.x += c->x_ + c->client_.left;
        p.y += c->y_ + c->client_.top;
    }
}

void CComponent::ClientToScreen(GuiRect& r) const
{
    GuiPoint offset{0, 0};
    ClientToScreen(offset);
    r.left += offset.x;
    r.right += offset.x;
    r.top += offset.y;
    r.bottom += offset.y;
}

bool CComponent::HandleEvent(const GuiEvent& event)
{
    // Closing is always heard: CloseComponent hides and disables first, and
    // the listeners still have to learn that the component goes away.
    if (IsDead() || ((flags_ & CF_HIDDEN) && (flags_ & CF_DISABLED) && event.type != GE_CLOSING))
        return false;
    // Children and focus come first, and OwnEvent sees only what they declined. A child that
    // returns false therefore passes the event up, and each ancestor handles it in its own
    // coordinates.
    if (CGuiElement::HandleEvent(event))
        return true;
    return OwnEvent(event);
}

bool CComponent::OwnEvent(const GuiEvent& e)
{
    const bool dragging = (flags_ & CF_DRAGGING) != 0;
    switch (e.type) {
    case GE_MOUSE_ENTER:
        NotifyAll(GN_MOUSE_ENTER);
        return false;
    case GE_MOUSE_LEAVE:
        NotifyAll(GN_MOUSE_LEAVE);
        return false;
    case GE_MOUSE_MOVE:
        if (!dragging) {
            if (!(flags_ & CF_MOUSEOVER)) {
                // The flag is set before the enter event goes out, so each entry is reported once
                // until a leave clears it. Using HandleEvent rather than a direct notification
                // lets an overriding handler see the enter.
                flags_ |= CF_MOUSEOVER;
                GuiEvent enter = e;
                enter.type = GE_MOUSE_ENTER;
                HandleEvent(enter);
            }
            NotifyAll(GN_MOUSE_MOVE, e.x, e.y, int32_t(e.buttons), e.value);
        }
        return false;
    case GE_LBUTTON_DOWN:
        // A press outside the client area is on the frame, which is where a draggable component is
        // picked up. The anchor is converted to screen coordinates because the root compares it
        // with unconverted mouse positions.
        if (!IsInClient({e.x, e.y}) && (flags_ & CF_DRAGGABLE) && !dragging) {
            flags_ |= CF_DRAGGING;
            GuiPoint anchor{e.x, e.y};
            ClientToScreen(anchor);
            dragAnchor_ = anchor;
            GetRoot()->dragged_ = this;
            return true;
        }
        if (!dragging) {
            NotifyAll(GN_LBUTTON_DOWN, e.x, e.y, int32_t(e.buttons), e.value);
            if (!ChildAt({e.x, e.y}))
                SetFocus(this);
            return true;
        }
        return false;
    case GE_LBUTTON_UP:
        if (!dragging)
            NotifyAll(GN_LBUTTON_UP, e.x, e.y, int32_t(e.buttons), e.value);
        return false;
    case GE_FRAME_MOVE:
        if (!dragging) {
            if (!(flags_ & CF_MOUSEOVER)) {
                flags_ |= CF_MOUSEOVER;
                GuiEvent enter = e;
                enter.type = GE_MOUSE_ENTER;
                HandleEvent(enter);
            }
            if (e.buttons & 7)
                SetFocus(this);
        }
        return false;
    case GE_RBUTTON_DOWN:
        if (!dragging) {
            NotifyAll(GN_RBUTTON_DOWN, e.x, e.y, int32_t(e.buttons), e.value);
            // This case returns false, so the press goes on to every ancestor. The ChildAt test
            // keeps them from taking the focus away from the component under the pointer.
            if (!ChildAt({e.x, e.y}))
                SetFocus(this);
        }
        return false;
    case GE_RBUTTON_UP:
        if (!dragging)
            NotifyAll(GN_RBUTTON_UP, e.x, e.y, int32_t(e.buttons), e.value);
        return false;
    case GE_KEY_DOWN:
        NotifyAll(GN_KEY_DOWN, e.key);
        return false;
    case GE_KEY_UP:
        NotifyAll(GN_KEY_UP, e.key);
        return false;
    case GE_CHAR:
        NotifyAll(GN_CHAR, e.key);
        return false;
    case GE_FOCUS_LOST:
        Notify(GN_FOCUS_LOST);
        return false;
    case GE_SIZE:
        width_ = e.x;
        height_ = e.y;
        RecalcClientRect();
        return true;
    case GE_MOVE:
        x_ = e.x;
        y_ = e.y;
        Notify(GN_MOVED, x_, y_);
        return true;
    case GE_CLOSING:
        NotifyAll(GN_CLOSED);
        return false;
    case GE_ENABLE:
        if (e.value != 0)
            flags_ &= ~CF_DISABLED;
        else
            flags_ |= CF_DISABLED;
        return false;
    // The event carries the wanted client size, so the frame is added before it is stored as the
    // outer size.
    case GE_CLIENT_SIZE: {
        GuiPoint size{e.x, e.y};
        AdjustSize(size, true);
        width_ = size.x;
        height_ = size.y;
        RecalcClientRect();
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- layout

int32_t ParseLayoutNumber(const std::string& text)
{
    // Reads an optional sign and then digits up to the first other character: "12px" gives 12,
    // while an empty text, a lone sign or a leading space gives 0. Clamping inside the loop also
    // keeps the next multiplication by ten well within long long.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX)
            value = INT32_MAX;  // overlong numbers saturate instead of wrapping
    }
    return int32_t(negative ? -value : value);
}

void CComponent::ReadLayout(const CXMLElement& element)
{
    auto num = [&](const char* name) { return ParseLayoutNumber(element.GetAttribute(name)); };
    // Position and size are set before flags_ is read, because Move and Resize go through
    // HandleEvent, which would ignore them once the flags made the component both hidden and
    // disabled. The full masks below replace all the old edge and style bits.
    Move(num("X"), num("Y"));
    Resize(num("Width"), num("Height"));
    SetCaption(element.GetAttribute("Caption"));
    id_ = num("ID");
    hottipId_ = num("HottipID");
    SetEdge(uint32_t(num("Edge")), 0xFFFFFFFFu);
    SetStyle(uint32_t(num("Style")), 0xFFFFFFFFu);
    flags_ = uint32_t(num("Flags"));
    textAlignment_ = uint32_t(num("TextAlignment"));
}

void CComponent::WriteLayout(CXMLElement& element) const
{
    auto put = [&](const char* name, long long value) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%d", int(value));
        element.SetAttribute(name, buffer);
    };
    put("ID", id_);
    put("HottipID", hottipId_);
    // A class name already on the element is kept, so a caller can set a more specific one before
    // calling this.
    if (element.GetAttribute("Class").empty())
        element.SetAttribute("Class", "Component");
    put("X", x_);
    put("Y", y_);
    put("Width", width_);
    put("Height", height_);
    element.SetAttribute("Caption", caption_);
    // Unsigned fields are written as signed numbers, so 0xFFFFFFFE becomes "-2", and the cast in
    // ReadLayout turns it back into the same bits.
    put("Edge", int32_t(edge_));
    put("Style", int32_t(style_));
    put("Flags", int32_t(flags_));
    put("TextAlignment", int32_t(textAlignment_));
}
