#pragma once
// The GUI's foundation: events that travel down the element tree, the
// notifications components send to their listeners, the element tree itself
// (routing, focus, capture, dragging, closing) and CComponent with its
// geometry, caption, flags and layout attributes.
//
// Ownership: an element owns the children added to it; listeners, fonts and
// images are never owned.

#include "util/ListenerList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CComponent;
class CFont;
class CGuiDesktop;
class CGuiElement;
class CXMLElement;

struct GuiPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Right and bottom are exclusive.
struct GuiRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// Event types (GuiEvent::type).
enum : uint32_t {
    GE_MOUSE_ENTER = 1,
    GE_MOUSE_LEAVE = 2,
    GE_MOUSE_MOVE = 3,
    GE_WHEEL = 4,
    GE_LBUTTON_DOWN = 5,
    GE_LBUTTON_UP = 6,
    GE_FRAME_MOVE = 7,
    GE_RBUTTON_DOWN = 8,
    GE_RBUTTON_UP = 9,
    GE_KEY_DOWN = 32,
    GE_KEY_UP = 33,
    GE_CHAR = 34,
    GE_FOCUS_GAINED = 48,
    GE_FOCUS_LOST = 49,
    GE_SIZE = 256,
    GE_MOVE = 257,
    GE_CLOSING = 258,
    GE_ADDED = 259,
    GE_REMOVED = 260,
    GE_ENABLE = 261,
    GE_CLIENT_SIZE = 262,
    GE_DISPLAY_SIZE = 512,
};

// Notification codes of the component base; widgets add their own.
enum : uint32_t {
    GN_MOUSE_ENTER = 0x1000,
    GN_MOUSE_LEAVE = 0x1001,
    GN_LBUTTON_UP = 0x1002,
    GN_LBUTTON_DOWN = 0x1003,
    GN_MOUSE_MOVE = 0x1004,
    GN_RBUTTON_UP = 0x1005,
    GN_RBUTTON_DOWN = 0x1006,
    GN_KEY_DOWN = 0x1100,
    GN_KEY_UP = 0x1101,
    GN_CHAR = 0x1102,
    GN_FOCUS_LOST = 0x2000,
    GN_FOCUS_GAINED = 0x2001,
    GN_CAPTURE_GAINED = 0x2010,
    GN_CAPTURE_LOST = 0x2011,
    GN_MOVED = 0x9000,
    GN_CLOSED = 0x9100,
};

// Component flags.
enum : uint32_t {
    CF_HIDDEN = 0x01,
    CF_DISABLED = 0x02,
    CF_FOCUS = 0x04,
    CF_MOUSEOVER = 0x08,
    CF_DRAGGABLE = 0x10,
    CF_DRAGGING = 0x20,
    CF_DEAD = 0x40,
    CF_TABSTOP = 0x80,
};

// Edge bits.
enum : uint32_t {
    EDGE_SUNKEN = 0x01,
    EDGE_THIN = 0x02,
    EDGE_RAISED = 0x04,
    EDGE_TRANSPARENT = 0x08,
};

struct GuiEvent {
    uint32_t type = 0;
    uint32_t buttons = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t value = 0;
    uint16_t key = 0;
};

struct GuiNotification {
    uint32_t code = 0;
    int32_t id = 0;
    int32_t p1 = 0;
    int32_t p2 = 0;
    int32_t p3 = 0;
    int32_t p4 = 0;
    CComponent* sender = nullptr;
};

class CGuiListener {
public:
    virtual ~CGuiListener() = default;
    // True when the listener handled the notification.
    virtual bool OnEvent(const GuiNotification& notification) = 0;
};

// The listener list every GUI object carries; same deferral rules as the
// application's event queue (shared template).
class CNotifier {
public:
    void AddListener(CGuiListener* listener) { listeners_.Add(listener); }
    void RemoveListener(CGuiListener* listener) { listeners_.Remove(listener); }
    // During a dispatch this also ends that dispatch after the current listener.
    void RemoveAllListeners();
    bool HasListener(const CGuiListener* listener) const { return listeners_.Contains(listener); }
    size_t ListenerCount() const { return listeners_.Size(); }
    bool Dispatch(const GuiNotification& notification);

private:
    TListenerList<CGuiListener> listeners_;
};

class CGuiElement : public CNotifier, public CGuiListener {
public:
    CGuiElement() = default;
    CGuiElement(const CGuiElement&) = delete;
    CGuiElement& operator=(const CGuiElement&) = delete;
    ~CGuiElement() override;

    bool OnEvent(const GuiNotification&) override { return false; }

    // Takes ownership; returns the child (null when it was null).
    virtual CGuiElement* AddChild(std::unique_ptr<CGuiElement> child);
    // Unlinks the child and hands it back to the caller.
    virtual std::unique_ptr<CGuiElement> RemoveChild(CGuiElement* child);
    virtual void DeleteChildren();
    virtual void CloseChild(CGuiElement* child);
    virtual void CloseChildren(bool onlyHidden = false);
    virtual void ToggleChildren();
    virtual void SetInputEnabled(bool enabled) { inputBlocked_ = !enabled; }
    virtual CGuiElement* GetRoot();
    virtual void SetModal(CComponent* component) { modal_ = component; }
    virtual bool IsOutsideModal(const CGuiElement* element) const;
    virtual bool NotifyListeners(CComponent* sender, int32_t id, uint32_t code, int32_t p1 = 0, int32_t p2 = 0,
                                 int32_t p3 = 0, int32_t p4 = 0);
    virtual void NotifyRoot(CComponent* sender, int32_t id, uint32_t code, int32_t p1 = 0, int32_t p2 = 0,
                            int32_t p3 = 0, int32_t p4 = 0);
    virtual bool HandleEvent(const GuiEvent& event);
    virtual void SetCapture(CComponent* component);
    virtual void ReleaseCapture();
    virtual void SetFocus(CComponent* component);
    virtual GuiRect GetClientRect() const { return {0, 0, client_.Width(), client_.Height()}; }
    virtual GuiPoint GetClientOrigin() const { return {client_.left, client_.top}; }

    // Typed convenience around AddChild.
    template <class T>
    T* Add(std::unique_ptr<T> child)
    {
        T* raw = child.get();
        AddChild(std::move(child));
        return raw;
    }

    const std::vector<std::unique_ptr<CGuiElement>>& Children() const { return children_; }
    bool IsChild(const CGuiElement* element) const;
    CGuiElement* GetParentElement() const { return parent_; }
    CComponent* GetFocus() const { return focus_; }
    CComponent* GetCapture() const { return capture_; }
    CComponent* GetModal() const { return modal_; }
    CComponent* GetDragged() const { return dragged_; }
    CGuiElement* GetHover() const { return hover_; }
    bool IsInputBlocked() const { return inputBlocked_; }
    const GuiRect& ClientArea() const { return client_; }

    // Tab order and arrow-key search over this element's subtree.
    CComponent* NextTabStop(CComponent* current, bool backwards);
    CComponent* FindInDirection(CComponent* current, int key);
    // Visible, enabled tab stops of the subtree in tree order.
    void CollectTabStops(std::vector<CComponent*>& out) const;

    // The topmost visible child whose outer rectangle holds the point (given
    // in this element's client coordinates); null when none.
    CComponent* ChildAt(GuiPoint point) const;

    // The first live component with that id in the subtree, in tree order;
    // null when none.
    CComponent* FindInSubtree(int32_t id);

protected:
    // Drops every reference the tree keeps to `element` (it is going away).
    void Forget(const CGuiElement* element);
    // Routing helpers of HandleEvent.
    bool RouteMouse(const GuiEvent& event);
    bool Navigate(const GuiEvent& event);

    std::vector<std::unique_ptr<CGuiElement>> children_;
    std::vector<CGuiElement*> deleteLater_;
    CGuiElement* parent_ = nullptr;
    CComponent* focus_ = nullptr;
    CGuiElement* hover_ = nullptr;
    CComponent* capture_ = nullptr;
    CComponent* modal_ = nullptr;
    CComponent* dragged_ = nullptr;
    GuiRect client_;
    bool inputBlocked_ = false;

    friend class CGuiDesktop;
    friend class CComponent;
};

class CComponent : public CGuiElement {
public:
    static constexpr int kColours = 31;

    explicit CComponent(int32_t id = 0);
    CComponent(int x, int y, int width, int height, int32_t id);
    CComponent(int x, int y, int width, int height, const std::string& caption, int32_t id);

    CGuiElement* AddChild(std::unique_ptr<CGuiElement> child) override;
    std::unique_ptr<CGuiElement> RemoveChild(CGuiElement* child) override;
    void DeleteChildren() override;
    bool HandleEvent(const GuiEvent& event) override;

    virtual CComponent* FindById(int32_t id);
    virtual void Notify(uint32_t code, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0, int32_t p4 = 0);
    virtual void NotifyAll(uint32_t code, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0, int32_t p4 = 0);
    virtual void SetStyle(uint32_t bits, uint32_t mask);
    virtual void SetFlags(uint32_t bits, uint32_t mask) { flags_ = bits | (flags_ & ~mask); }
    virtual void AdjustSize(GuiPoint& size, bool add);
    virtual void RecalcClientRect();
    virtual void Update(float /*seconds*/) {}
    virtual bool IsInClient(GuiPoint point) const;
    virtual bool IsMouseOver() const { return (flags_ & CF_MOUSEOVER) != 0; }
    virtual bool IsInside(GuiPoint point) const;
    virtual void SetCaption(const std::string& caption) { caption_ = caption; }
    virtual int FrameWidth(int piece) const;
    virtual int FrameHeight(int piece) const;
    virtual void ReadLayout(const CXMLElement& element);
    virtual void WriteLayout(CXMLElement& element) const;
    virtual void SetFont(CFont* font) { font_ = font; }
    // Drawing hooks of the desktop's draw pass: frame and background, then
    // the client content. A bare component draws nothing.
    virtual void Draw(CGuiDesktop&) {}
    virtual void DrawClient(CGuiDesktop&) {}

    void Show(bool show) { SetFlags(show ? 0u : uint32_t(CF_HIDDEN), CF_HIDDEN); }
    bool IsVisible() const { return (flags_ & (CF_HIDDEN | CF_DEAD)) == 0; }
    bool IsEnabled() const { return (flags_ & (CF_DISABLED | CF_DEAD)) == 0; }
    bool IsDead() const { return (flags_ & CF_DEAD) != 0; }
    void Enable(bool enable);
    void Move(int x, int y);
    void Resize(int width, int height);
    void SetEdge(uint32_t bits, uint32_t mask);
    uint32_t GetColour(int index) const;
    void SetColour(int index, uint32_t argb);
    GuiPoint GetPosition() const { return {x_, y_}; }
    GuiPoint GetSize() const { return {width_, height_}; }
    GuiRect GetAbsoluteRect() const;

    // Coordinate conversion along the parent component chain.
    void ScreenToClient(GuiPoint& point) const;
    void ClientToScreen(GuiPoint& point) const;
    void ClientToScreen(GuiRect& rect) const;

    const std::string& GetClassName() const { return className_; }
    const std::string& GetCaption() const { return caption_; }
    uint32_t GetEdge() const { return edge_; }
    uint32_t GetStyle() const { return style_; }
    uint32_t GetFlags() const { return flags_; }
    int32_t GetId() const { return id_; }
    void SetId(int32_t id) { id_ = id; }
    int32_t GetHottipId() const { return hottipId_; }
    uint32_t GetTextAlignment() const { return textAlignment_; }
    void SetTextAlignment(uint32_t alignment) { textAlignment_ = alignment; }
    CComponent* GetParentComponent() const { return parentComponent_; }
    CFont* GetFont() const { return font_; }
    int X() const { return x_; }
    int Y() const { return y_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int ClientWidth() const { return client_.Width(); }
    int ClientHeight() const { return client_.Height(); }

protected:
    // The component's own reaction to an event the tree did not take.
    bool OwnEvent(const GuiEvent& event);

    std::string className_ = "Component";
    uint32_t edge_ = 0;
    uint32_t style_ = 0;
    int32_t x_ = 0, y_ = 0;
    GuiPoint dragAnchor_;
    int32_t width_ = 0, height_ = 0;
    uint32_t flags_ = 0;
    std::string caption_;
    int32_t id_ = 0;
    int32_t hottipId_ = 0;
    uint32_t textAlignment_ = 15;
    std::array<uint32_t, kColours> colours_{};
    CComponent* parentComponent_ = nullptr;
    CFont* font_ = nullptr;

    friend class CGuiElement;
    friend class CGuiDesktop;
};

// Decimal attribute text: optional sign, digits up to the first non-digit;
// empty or missing text is 0.
int32_t ParseLayoutNumber(const std::string& text);
