/*
 * Holds the root of the GUI tree and drives it: input is passed in, components are updated and
 * drawn onto a page, and closed elements are destroyed. OnInputEvent translates raw input for
 * HandleEvent, which derives button events from mouse moves and hands everything to the base
 * class. DrawAll walks the children of the page set by SetPage, and each level narrows the clip
 * and moves the origin, using the clip stack to get back. Elements listed in `deleteLater_` are
 * destroyed only after that walk. Live desktops form a chain, and Current returns its newest
 * member.
 */
#include "gui/Desktop.h"

#include "graphics/GfxPage.h"

#include <algorithm>

namespace {

// Head of the chain of live desktops, linked through `previous_`; null when there is none.
CGuiDesktop* g_current = nullptr;

// Our stand-in for the system colour scheme: a neutral grey face with the
// usual meanings per entry (5 window background, 8 window text, 13 selection,
// 15 button face, 16 shadow, 20 highlight, 21 dark shadow, 22 light).
constexpr std::array<uint32_t, CComponent::kColours> kDefaultColours = {
    0xFFC8C8C8,  // 0 scroll bar
    0xFF3A6EA5,  // 1 desktop background
    0xFF0A246A,  // 2 active caption
    0xFF808080,  // 3 inactive caption
    0xFFD4D0C8,  // 4 menu
    0xFFFFFFFF,  // 5 window background
    0xFF000000,  // 6 window frame
    0xFF000000,  // 7 menu text
    0xFF000000,  // 8 window text
    0xFFFFFFFF,  // 9 caption text
    0xFFD4D0C8,  // 10 active border
    0xFFD4D0C8,  // 11 inactive border
    0xFF808080,  // 12 application workspace
    0xFF0A246A,  // 13 selection highlight
    0xFFFFFFFF,  // 14 selected text
    0xFFD4D0C8,  // 15 button face
    0xFF808080,  // 16 button shadow
    0xFF808080,  // 17 grey text
    0xFF000000,  // 18 button text
    0xFFD4D0C8,  // 19 inactive caption text
    0xFFFFFFFF,  // 20 button highlight
    0xFF404040,  // 21 dark shadow
    0xFFD4D0C8,  // 22 light
    0xFF000000,  // 23 tip text
    0xFFFFFFE1,  // 24 tip background
    0xFF0000FF,  // 25 hot-tracked item
    0xFFA6CAF0,  // 26 active caption gradient
    0xFFC0C0C0,  // 27 inactive caption gradient
    0xFF316AC5,  // 28 menu highlight
    0xFFD4D0C8,  // 29 menu bar
    0xFFFFFFFF,  // 30 white
};

}  // namespace

// True once per text, and only for the first 100 different texts; from then on the set stops
// growing and every text gets false.
bool CGuiDesktop::FirstReportOfCutText(const std::string& text)
{
    return cutTextsReported_.size() < 100 && cutTextsReported_.insert(text).second;
}

CGuiDesktop* CGuiDesktop::Current()
{
    return g_current;
}

CGuiDesktop::CGuiDesktop(CInputManager& input) : input_(&input), colours_(kDefaultColours)
{
    // The input manager is kept by pointer and must outlive the desktop, because the destructor
    // uses it to remove the hook.
    input_->AddListener(&hook_);
    previous_ = g_current;
    g_current = this;
}

CGuiDesktop::~CGuiDesktop()
{
    // The hook goes first, so that input is no longer delivered through it while the tree is taken
    // apart.
    input_->RemoveListener(&hook_);
    // Children may still look the desktop up while they go away; let them
    // see this one until the tree is gone.
    focus_ = capture_ = modal_ = dragged_ = nullptr;
    hover_ = nullptr;
    // With the children moved to a local list, the desktop already has none when they hear of
    // their removal. Clearing `deleteLater_` drops pointers that would soon dangle.
    std::vector<std::unique_ptr<CGuiElement>> doomed = std::move(children_);
    children_.clear();
    deleteLater_.clear();
    for (auto& child : doomed) {
        // Each child gets GE_REMOVED with its parent link already cut, while its siblings in the
        // list still exist; they are destroyed together afterwards.
        child->parent_ = nullptr;
        GuiEvent removed;
        removed.type = GE_REMOVED;
        child->HandleEvent(removed);
    }
    doomed.clear();
    // Out of the chain of live desktops, which need not end in creation order.
    if (g_current == this)
        g_current = previous_;
    // If A, B and C were created in that order and B goes first, C's link is moved on to A, so
    // Current finds A once C is gone.
    for (CGuiDesktop* d = g_current; d; d = d->previous_)
        if (d->previous_ == this)
            d->previous_ = previous_;
}

uint32_t CGuiDesktop::GetDefaultColour(int index) const
{
    // An index outside the table gives 0, whose top byte is zero where the default colours have
    // 0xFF.
    return index >= 0 && index < CComponent::kColours ? colours_[size_t(index)] : 0;
}

void CGuiDesktop::SetDefaultColour(int index, uint32_t argb)
{
    if (index >= 0 && index < CComponent::kColours)
        colours_[size_t(index)] = argb;
}

CImage* CGuiDesktop::GetSkinPiece(int index) const
{
    // An index outside the table gives nullptr, so callers must check the result; the two getters
    // below do the same, and the setters ignore such an index.
    return index >= 0 && index < kSkinPieces ? skin_[size_t(index)] : nullptr;
}

void CGuiDesktop::SetSkinPiece(int index, CImage* image)
{
    if (index >= 0 && index < kSkinPieces)
        skin_[size_t(index)] = image;
}

CImage* CGuiDesktop::GetWidgetPiece(int index) const
{
    return index >= 0 && index < kWidgetPieces ? widgetPieces_[size_t(index)] : nullptr;
}

void CGuiDesktop::SetWidgetPiece(int index, CImage* image)
{
    if (index >= 0 && index < kWidgetPieces)
        widgetPieces_[size_t(index)] = image;
}

CImage* CGuiDesktop::GetWidgetStrip(int index) const
{
    return index >= 0 && index < kWidgetStrips ? widgetStrips_[size_t(index)] : nullptr;
}

void CGuiDesktop::SetWidgetStrip(int index, CImage* image)
{
    if (index >= 0 && index < kWidgetStrips)
        widgetStrips_[size_t(index)] = image;
}

CComponent* CGuiDesktop::FindById(int32_t id)
{
    return FindInSubtree(id);
}

// ---------------------------------------------------------------- input

bool CGuiDesktop::HandleEvent(const GuiEvent& event)
{
    // Button presses are found by comparing a move's buttons with the last ones seen. Going from 1
    // to 2 sends left up, then right down, then the move itself. While input is blocked `buttons_`
    // stays as it was, so a difference that still exists afterwards is reported with the next
    // move.
    if (event.type == GE_MOUSE_MOVE && !inputBlocked_) {
        const uint32_t old = buttons_;
        GuiEvent click = event;
        if ((event.buttons ^ old) & 1) {
            click.type = (event.buttons & 1) ? GE_LBUTTON_DOWN : GE_LBUTTON_UP;
            CGuiElement::HandleEvent(click);
        }
        if ((event.buttons ^ old) & 2) {
            click.type = (event.buttons & 2) ? GE_RBUTTON_DOWN : GE_RBUTTON_UP;
            CGuiElement::HandleEvent(click);
        }
        buttons_ = event.buttons;
    }
    return CGuiElement::HandleEvent(event);
}

// Returns true for every input, including types it does not translate.
bool CGuiDesktop::OnInputEvent(const InputEvent& in)
{
    GuiEvent e;
    switch (in.type) {
    case INPUT_MOUSE:
        e.type = GE_MOUSE_MOVE;
        // Buttons and position are read from the input manager as they are now, not from the
        // event.
        e.buttons = input_->MouseButtons();
        e.x = input_->MouseX();
        e.y = input_->MouseY();
        break;
    case INPUT_WHEEL_UP:
    case INPUT_WHEEL_DOWN:
        e.type = GE_WHEEL;
        // Wheel up is -1 and wheel down is 1.
        e.value = in.type == INPUT_WHEEL_UP ? -1 : 1;
        e.buttons = input_->MouseButtons();
        e.x = input_->MouseX();
        e.y = input_->MouseY();
        break;
    case INPUT_CODE_DOWN:
    case INPUT_CODE_UP:
        e.type = in.type == INPUT_CODE_DOWN ? GE_KEY_DOWN : GE_KEY_UP;
        e.key = uint16_t(in.p1);
        break;
    case INPUT_CHAR:
        e.type = GE_CHAR;
        // Only the low byte is kept: 0x141 would arrive as 0x41.
        e.key = uint16_t(in.p2 & 0xFF);
        break;
    default:
        return true;
    }
    HandleEvent(e);
    return true;
}

// ---------------------------------------------------------------- closing

void CGuiDesktop::CloseById(int32_t id)
{
    if (CComponent* component = FindById(id))
        CloseComponent(component);
}

void CGuiDesktop::CloseComponent(CComponent* component)
{
    if (!component)
        return;
    // The component is disabled and hidden at once, before the parent that holds it, or the
    // desktop for one without a parent component, is asked to close it.
    component->Enable(false);
    component->Show(false);
    if (CComponent* parent = component->GetParentComponent())
        parent->CloseChild(component);
    else
        CloseChild(component);
}

void CGuiDesktop::DeleteClosed()
{
    // The list is taken over first, so an element queued while others are being destroyed goes
    // into a fresh list and waits for the next call.
    std::vector<CGuiElement*> doomed = std::move(deleteLater_);
    deleteLater_.clear();
    for (CGuiElement* element : doomed) {
        // Pointers are only compared here, not followed, so an entry that is already gone or
        // listed twice is skipped. Only direct children of the desktop are found.
        auto it = std::find_if(children_.begin(), children_.end(),
                               [element](const auto& c) { return c.get() == element; });
        if (it == children_.end())
            continue;
        std::unique_ptr<CGuiElement> owned = std::move(*it);
        // Erased from `children_` before it is forgotten and destroyed, so code that runs during
        // its destruction no longer meets it in the list.
        children_.erase(it);
        Forget(owned.get());
        owned.reset();
    }
}

// ---------------------------------------------------------------- update and draw

void CGuiDesktop::UpdateTree(CGuiElement* element, float seconds)
{
    // Walked by index with the size read anew each time, because Update may add or remove
    // children, which would invalidate iterators.
    for (size_t i = 0; i < element->children_.size(); ++i) {
        CGuiElement* child = element->children_[i].get();
        if (auto* component = dynamic_cast<CComponent*>(child))
            component->Update(seconds);
        // Update may have removed this child; going down is allowed only if the same pointer is
        // still in its slot.
        if (i < element->children_.size() && element->children_[i].get() == child)
            UpdateTree(child, seconds);
    }
}

void CGuiDesktop::UpdateAll(float seconds)
{
    // Kept for the drawing methods, which pass it to Update again.
    frameTime_ = seconds;
    UpdateTree(this, seconds);
}

void CGuiDesktop::BroadcastDisplaySize(CGuiElement* element, int width, int height)
{
    GuiEvent e;
    e.type = GE_DISPLAY_SIZE;
    e.x = width;
    e.y = height;
    // The desktop itself is left out; every other element hears the size before its own children
    // do, with width in `x` and height in `y`.
    if (element != this)
        element->HandleEvent(e);
    for (size_t i = 0; i < element->children_.size(); ++i)
        BroadcastDisplaySize(element->children_[i].get(), width, height);
}

void CGuiDesktop::SetPage(CGfxPage* page)
{
    page_ = page;
    if (!page_)
        return;
    // Size, clip and origin are set before the broadcast, so handlers that ask for them see the
    // new page. The page's clip takes inclusive corners: 800 x 600 gives 0, 0 to 799, 599.
    client_ = {0, 0, page_->GetWidth(), page_->GetHeight()};
    page_->SetClip(0, 0, page_->GetWidth() - 1, page_->GetHeight() - 1);
    page_->OriginX = 0;
    page_->OriginY = 0;
    current_ = {0, 0, page_->GetWidth(), page_->GetHeight(), 0, 0};
    clipEmpty_ = false;
    BroadcastDisplaySize(this, page_->GetWidth(), page_->GetHeight());
    DrawAll();
}

namespace {

struct Box {
    int x, y, w, h;
};

// Boxes that do not overlap give a width or height of 0, never a negative one: spans 0 to 10 and
// 20 to 25 meet at 20 with width 0.
Box Intersect(Box a, Box b)
{
    const int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    const int r = std::min(a.x + a.w, b.x + b.w), bo = std::min(a.y + a.h, b.y + b.h);
    return {l, t, std::max(0, r - l), std::max(0, bo - t)};
}

}  // namespace

void CGuiDesktop::SetClip(int x, int y, int w, int h)
{
    // `current_` keeps the rectangle as asked for, not cut to the page, so that SaveClip and
    // RestoreClip bring back the same values. Coordinates are page coordinates, independent of the
    // origin.
    clipEmpty_ = w <= 0 || h <= 0;
    current_.x = x;
    current_.y = y;
    current_.w = w;
    current_.h = h;
    if (!page_)
        return;
    // The page clamps a rectangle that lies off the page onto its border, so
    // an empty or off-page clip is only remembered and nothing is drawn.
    const Box on = Intersect({x, y, w, h}, {0, 0, page_->GetWidth(), page_->GetHeight()});
    if (on.w <= 0 || on.h <= 0) {
        clipEmpty_ = true;
        return;
    }
    // x = -10 with w = 50 is cut to 0 with width 40, so the page gets 0 to 39.
    page_->SetClip(on.x, on.y, on.x + on.w - 1, on.y + on.h - 1);
}

void CGuiDesktop::SetOrigin(int x, int y)
{
    current_.originX = x;
    current_.originY = y;
    if (page_) {
        page_->OriginX = x;
        page_->OriginY = y;
    }
}

void CGuiDesktop::SaveClip()
{
    PushClip(current_.x, current_.y, current_.w, current_.h, current_.originX, current_.originY);
}

// Only stores an entry; the active clip and origin stay as they are until RestoreClip applies it.
void CGuiDesktop::PushClip(int x, int y, int w, int h, int originX, int originY)
{
    clipStack_.push_back({x, y, w, h, originX, originY});
}

void CGuiDesktop::RestoreClip()
{
    if (clipStack_.empty())
        return;
    const ClipEntry entry = clipStack_.back();
    clipStack_.pop_back();
    // Going through SetClip also works out `clipEmpty_` again for the restored rectangle.
    SetClip(entry.x, entry.y, entry.w, entry.h);
    SetOrigin(entry.originX, entry.originY);
}

// Looks at the top entry without removing it. Drawing code uses it as the fixed base for siblings,
// since `current_` changes with each one drawn.
CGuiDesktop::ClipEntry CGuiDesktop::GetSavedClip() const
{
    return clipStack_.empty() ? current_ : clipStack_.back();
}

void CGuiDesktop::DrawComponent(CComponent* component)
{
    if (!component || !component->IsVisible())
        return;
    // The caller has already set clip and origin to the client area. DrawClient must leave them
    // so, because DrawChildren saves them next as the base for the children.
    component->DrawClient(*this);
    DrawChildren(component);
}

// Draws in two passes: Draw over the whole outer box, then DrawComponent inside the client area.
// At 100, 50 with a client origin of 4, 20 the passes start at 100, 50 and 104, 70 when the saved
// origin is 0, 0.
void CGuiDesktop::DrawTopLevel(CComponent* c)
{
    const ClipEntry saved = GetSavedClip();
    const Box savedBox{saved.x, saved.y, saved.w, saved.h};
    const int ox = saved.originX + c->X(), oy = saved.originY + c->Y();
    const Box outer = Intersect({ox, oy, c->Width(), c->Height()}, savedBox);
    SetClip(outer.x, outer.y, outer.w, outer.h);
    SetOrigin(ox, oy);
    if (!clipEmpty_)
        c->Draw(*this);
    const GuiPoint origin = c->GetClientOrigin();
    const Box client = Intersect({ox + origin.x, oy + origin.y, c->ClientWidth(), c->ClientHeight()}, savedBox);
    // A client area that is empty or wholly off the page skips the component's client drawing and
    // its whole subtree.
    if (client.w > 0 && client.h > 0 && page_ &&
        Intersect(client, {0, 0, page_->GetWidth(), page_->GetHeight()}).w > 0 &&
        Intersect(client, {0, 0, page_->GetWidth(), page_->GetHeight()}).h > 0) {
        SetClip(client.x, client.y, client.w, client.h);
        SetOrigin(ox + origin.x, oy + origin.y);
        DrawComponent(c);
    }
}

void CGuiDesktop::DrawChildren(CComponent* component)
{
    SaveClip();
    const ClipEntry saved = GetSavedClip();
    if (saved.w > 0 && saved.h > 0) {
        // The saved origin is the corner of the parent's client area, so children are placed
        // relative to it and cut to both that area and the saved clip.
        const Box parentClient{saved.originX, saved.originY, component->ClientWidth(), component->ClientHeight()};
        const Box limit = Intersect({saved.x, saved.y, saved.w, saved.h}, parentClient);
        for (size_t i = 0; i < component->children_.size(); ++i) {
            auto* child = dynamic_cast<CComponent*>(component->children_[i].get());
            if (!child)
                continue;
            // Runs before visibility is asked, so a child that shows or hides itself in Update
            // does so in this same frame.
            child->Update(frameTime_);
            if (!child->IsVisible())
                continue;
            const int ox = saved.originX + child->X(), oy = saved.originY + child->Y();
            const Box outer = Intersect({ox, oy, child->Width(), child->Height()}, limit);
            if (outer.w > 0 && outer.h > 0) {
                SetClip(outer.x, outer.y, outer.w, outer.h);
                SetOrigin(ox, oy);
                if (!clipEmpty_)
                    child->Draw(*this);
            }
            const GuiPoint origin = child->GetClientOrigin();
            const Box client =
                Intersect({ox + origin.x, oy + origin.y, child->ClientWidth(), child->ClientHeight()}, limit);
            if (client.w > 0 && client.h > 0) {
                SetClip(client.x, client.y, client.w, client.h);
                SetOrigin(ox + origin.x, oy + origin.y);
                if (!clipEmpty_)
                    DrawComponent(child);
            }
        }
    }
    // Also reached when the area was empty, so that each SaveClip above is matched by one restore.
    RestoreClip();
}

void CGuiDesktop::DrawAll()
{
    if (page_) {
        SaveClip();
        // Children are drawn in list order, so later ones cover earlier ones.
        for (size_t i = 0; i < children_.size(); ++i) {
            auto* child = dynamic_cast<CComponent*>(children_[i].get());
            if (!child)
                continue;
            child->Update(frameTime_);
            if (!child->IsVisible())
                continue;
            DrawTopLevel(child);
        }
        RestoreClip();
    }
    // Runs after the walk, when no loop here still holds a child pointer, and also when there is
    // no page to draw on.
    DeleteClosed();
}
