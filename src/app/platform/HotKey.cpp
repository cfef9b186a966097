#include "platform/HotKey.h"

#include "platform/X11Session.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace tavril {
namespace {

// Which shortcut tells of a press under which id. Main thread only.
std::unordered_map<quint32, HotKey*>& shortcuts() {
    static std::unordered_map<quint32, HotKey*> registry;
    return registry;
}

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The modifier bit that Num_Lock sets on this server, found in its modifier map; 0 when it has none.
quint16 numLockMask(xcb_connection_t* connection) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (!symbols) {
        return 0;
    }
    XcbReply<xcb_keycode_t> numLockCodes(xcb_key_symbols_get_keycode(symbols, XK_Num_Lock));
    xcb_key_symbols_free(symbols);
    if (!numLockCodes) {
        return 0;
    }
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping) {
        return 0;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int slot = 0; slot < perModifier; ++slot) {
            const xcb_keycode_t code = codes[modifier * perModifier + slot];
            if (code == XCB_NO_SYMBOL) {
                continue;
            }
            for (const xcb_keycode_t* numLock = numLockCodes.get(); *numLock != XCB_NO_SYMBOL; ++numLock) {
                if (*numLock == code) {
                    return static_cast<quint16>(1u << modifier);
                }
            }
        }
    }
    return 0;
}

// Keeps the focus events of root grabs (see HotKey) from Qt, for every window of the application.
class RootGrabFocusFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        return eventType == "xcb_generic_event_t" && HotKey::isRootGrabFocusChange(message);
    }
};

} // namespace

struct HotKey::Grab {
    quint32 id = 0;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_keycode_t keyCode = 0;
    quint16 modifiers = 0;
    // Lock and NumLock: pressed or not, the shortcut is the same.
    quint16 ignoredMask = XCB_MOD_MASK_LOCK;
    std::vector<quint16> grabbedMasks;
    std::unique_ptr<QSocketNotifier> notifier;
    // Installed while the keys are grabbed; it takes itself out when it goes.
    RootGrabFocusFilter focusFilter;
    // The time of the shortcut key's last release. X11's key repeat sends a release and a press with one
    // time stamp while the key is held: such a press is not a new one.
    std::optional<xcb_timestamp_t> lastRelease;

    ~Grab() {
        notifier.reset();
        if (!connection) {
            return;
        }
        if (!xcb_connection_has_error(connection)) {
            for (quint16 mask : grabbedMasks) {
                xcb_ungrab_key(connection, keyCode, root, mask);
            }
            xcb_flush(connection);
        }
        xcb_disconnect(connection);
    }

    bool connect(const QByteArray& display) {
        int screenNumber = 0;
        connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
        if (xcb_connection_has_error(connection)) {
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; screens.rem > 0 && i < screenNumber; ++i) {
            xcb_screen_next(&screens);
        }
        if (screens.rem == 0) {
            return false;
        }
        root = screens.data->root;
        return true;
    }

    // Grabs the key with every Lock/NumLock combination; all of them or none.
    bool grabAll() {
        ignoredMask |= numLockMask(connection);
        std::vector<quint16> masks;
        for (quint16 extra : {quint16(0), quint16(XCB_MOD_MASK_LOCK),
                              quint16(ignoredMask & ~XCB_MOD_MASK_LOCK), ignoredMask}) {
            const quint16 mask = modifiers | extra;
            if (std::find(masks.begin(), masks.end(), mask) == masks.end()) {
                masks.push_back(mask);
            }
        }
        std::vector<std::pair<quint16, xcb_void_cookie_t>> requests;
        for (quint16 mask : masks) {
            requests.emplace_back(mask, xcb_grab_key_checked(connection, 1, root, mask, keyCode,
                                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        bool all = true;
        for (const auto& [mask, cookie] : requests) {
            if (XcbReply<xcb_generic_error_t> error{xcb_request_check(connection, cookie)}) {
                all = false;
            } else {
                grabbedMasks.push_back(mask);
            }
        }
        if (!all) {
            // Half a shortcut (working only with NumLock on, say) would be worse than none.
            for (quint16 mask : grabbedMasks) {
                xcb_ungrab_key(connection, keyCode, root, mask);
            }
            grabbedMasks.clear();
            xcb_flush(connection);
        }
        return all;
    }

    void readEvents() {
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
            const auto type = event->response_type & ~0x80;
            if (type == XCB_KEY_PRESS) {
                const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
                if (press->detail == keyCode && (press->state & 0xff & ~ignoredMask) == modifiers &&
                    lastRelease != press->time) {
                    trigger();
                }
                lastRelease.reset();
            } else if (type == XCB_KEY_RELEASE) {
                const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event.get());
                if (release->detail == keyCode) {
                    lastRelease = release->time;
                }
            }
        }
        if (xcb_connection_has_error(connection)) {
            // The server went away: the shortcut just stops working.
            notifier->setEnabled(false);
        }
    }

    void trigger() const {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) {
            return;
        }
        // Queued, so the press is told after the event reading is over, and looked up when it is told, so a
        // shortcut released in between tells nothing.
        QMetaObject::invokeMethod(
            application,
            [id = id] {
                const auto found = shortcuts().find(id);
                if (found != shortcuts().end()) {
                    emit found->second->pressed();
                }
            },
            Qt::QueuedConnection);
    }
};

HotKey::HotKey(quint8 keyCode, quint16 modifiers, quint32 id, QObject* parent)
    : QObject(parent)
    , m_id(id) {
    shortcuts()[id] = this;
    if (const auto display = applicationX11Display()) {
        grab(*display, keyCode, modifiers);
    }
}

HotKey::HotKey(const QByteArray& display, quint8 keyCode, quint16 modifiers, quint32 id, QObject* parent)
    : QObject(parent)
    , m_id(id) {
    shortcuts()[id] = this;
    grab(display, keyCode, modifiers);
}

HotKey::~HotKey() {
    m_grab.reset();
    shortcuts().erase(m_id);
}

bool HotKey::isRootGrabFocusChange(const void* xcbEvent) {
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    const auto type = event->response_type & ~0x80;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) {
        return false;
    }
    // FocusIn and FocusOut share one layout.
    const auto* focus = static_cast<const xcb_focus_in_event_t*>(xcbEvent);
    const bool grabbedOrLetGo = focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB;
    // A grab on a window elsewhere (a popup menu's) is told with another detail and goes through.
    const bool onAnAncestor =
        focus->detail == XCB_NOTIFY_DETAIL_ANCESTOR || focus->detail == XCB_NOTIFY_DETAIL_VIRTUAL;
    return grabbedOrLetGo && onAnAncestor;
}

bool HotKey::isRegistered() const {
    return m_grab != nullptr;
}

void HotKey::grab(const QByteArray& display, quint8 keyCode, quint16 modifiers) {
    auto grab = std::make_unique<Grab>();
    grab->id = m_id;
    grab->keyCode = keyCode;
    grab->modifiers = modifiers & 0xff;
    if (!grab->connect(display) || !grab->grabAll()) {
        return;
    }
    grab->notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(grab->connection), QSocketNotifier::Read);
    Grab* raw = grab.get();
    QObject::connect(grab->notifier.get(), &QSocketNotifier::activated, grab->notifier.get(),
                     [raw] { raw->readEvents(); });
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installNativeEventFilter(&grab->focusFilter);
    }
    m_grab = std::move(grab);
    // Events that arrived during the grab requests already sit in xcb's queue, where the notifier cannot
    // see them.
    QMetaObject::invokeMethod(
        m_grab->notifier.get(), [raw] { raw->readEvents(); }, Qt::QueuedConnection);
}

} // namespace tavril
