#pragma once

#include <QByteArray>
#include <QObject>
#include <QtGlobal>

#include <memory>

namespace tavril {

// A system-wide keyboard shortcut: a passive key grab on the X11 root window, on a connection of its own,
// whose events are read on the main thread's event loop. `pressed` is always emitted on the main thread,
// queued after the event was read, never from inside the reading.
//
// A press of a system-wide shortcut (this one or the desktop's) is a keyboard grab on the root window: the X
// server tells the focused window that the keyboard left it at the press and came back at the release, with
// no other window having had it. Qt takes those for real changes of the active window, so the panel a press
// opens, counted active as soon as it was mapped, saw the window it came from take the keyboard back (the
// release) or nobody hold it (a hundred milliseconds after the press) and closed itself. Once a shortcut is
// grabbed, such focus events of a root grab are kept from Qt: the active window changes only when the
// keyboard really goes to another window.
//
// Registering never reports a failure: when the grab cannot be had (another program holds the keys, no X
// server, the application is not on X11) the shortcut simply does nothing.
//
// Shortcuts live in one registry keyed by id, shared by every instance: a new HotKey with an id already in
// use takes the id over (a press of either grab is told by the newer one), and destroying a HotKey removes
// whatever is registered under its id.
class HotKey final : public QObject {
    Q_OBJECT
public:
    // X11 modifier masks. Alt is Mod1 and Super Mod4, as on every common keymap.
    enum Modifier : quint16 {
        Shift = 0x0001,
        Control = 0x0004,
        Alt = 0x0008,
        Super = 0x0040,
    };

    // The key in the position of T (AD05; the same code in the evdev and the older xfree86 key code sets),
    // whatever the keyboard layout prints on it.
    static constexpr quint8 TKeyCode = 28;
    // The application's shortcut that toggles the panel: Ctrl+Alt+T.
    static constexpr quint16 TogglePanelModifiers = Control | Alt;
    static constexpr quint32 TogglePanelId = 1;

    // Grabs the key on the display the application is shown on; does nothing when it is not shown on X11.
    HotKey(quint8 keyCode, quint16 modifiers, quint32 id, QObject* parent = nullptr);
    // Grabs the key on the named X display (":1", "unix:0"…).
    HotKey(const QByteArray& display, quint8 keyCode, quint16 modifiers, quint32 id,
           QObject* parent = nullptr);
    ~HotKey() override;

    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    // Whether the X event is the focus leaving or coming back to a window only because the keyboard was
    // grabbed or let go on one of its ancestors (the root window), the focus itself staying where it was.
    static bool isRootGrabFocusChange(const void* xcbEvent);

    quint32 id() const { return m_id; }
    // Whether the keys are grabbed, i.e. pressing them reaches this shortcut.
    bool isRegistered() const;

    struct Grab;

signals:
    // The keys were pressed.
    void pressed();

private:
    void grab(const QByteArray& display, quint8 keyCode, quint16 modifiers);

    std::unique_ptr<Grab> m_grab;
    quint32 m_id;
};

} // namespace tavril
