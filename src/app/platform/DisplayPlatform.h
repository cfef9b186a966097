#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>

#include <optional>

namespace tavril {

// What the process finds about the displays it could be shown on, before the application object exists.
struct DisplaySituation {
    QProcessEnvironment environment;
    // The Qt platform plugins installed ("xcb", "wayland", "offscreen"…).
    QSet<QString> platformPlugins;
    // Whether the X server that DISPLAY names accepts a connection (on a Wayland desktop: Xwayland).
    bool xServerReachable = false;
    // Whether the Wayland compositor's socket (WAYLAND_DISPLAY, else wayland-0 in a Wayland session) is
    // there.
    bool waylandReachable = false;

    // An environment, the plugins installed for it and a look at both servers it names.
    static DisplaySituation of(const QProcessEnvironment& environment);
    // The same for this process.
    static DisplaySituation current() { return of(QProcessEnvironment::systemEnvironment()); }
};

// The Qt platform the application runs on, decided before the application object is made.
struct DisplayChoice {
    // The value QT_QPA_PLATFORM takes while the application object is made; nothing leaves it as it is.
    std::optional<QByteArray> platform;
    // What does not work on the chosen platform, said once after the start (Spanish); empty when all works.
    QString notice;
    // Why nothing can be shown at all (Spanish): the process says it and leaves. Empty when it can start.
    QString error;
    // The value QT_IM_MODULE takes for the whole run; nothing leaves it as it is. Natively on Wayland, with
    // no input method chosen, Qt 6.4's own Wayland input context ends the process (it asks a seat that is
    // not there for its text-input) as soon as a text field is made, on a compositor whose seat has no
    // keyboard (weston headless); Qt's compose input context serves typing there instead.
    std::optional<QByteArray> inputMethod;

    bool operator==(const DisplayChoice&) const = default;
};

// Runs on X11 wherever an X server is reachable, Xwayland on a Wayland desktop included: only there can the
// panel and the bubble be placed beside the status item and the hot key be grabbed. A platform the user chose
// in QT_QPA_PLATFORM is kept while it can start; one that cannot (its plugin or its server missing) gives way
// to what works, with a word on it, rather than Qt ending the process. Natively on Wayland, the notice says
// what does not work there.
DisplayChoice chooseDisplayPlatform(const DisplaySituation& situation);

// Where QT_QPA_PLATFORM stood before the choice, put back once the application object exists: programs the
// application starts (a browser opening a ClickUp link) choose their own platform. The input method chosen
// stays for the whole run: Qt's Wayland platform may set its input context up again later (when the
// compositor announces a text-input protocol), reading the variable anew.
class DisplayPlatformOverride {
public:
    explicit DisplayPlatformOverride(const DisplayChoice& choice);
    void restore();

private:
    bool m_applied = false;
    std::optional<QByteArray> m_previous;
};

} // namespace tavril
