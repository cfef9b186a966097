/*
 * Decides which Qt platform plugin the program starts on and applies that choice through
 * environment variables. DisplaySituation::of() first probes the system: plugins on disk, an X
 * server that answers, a Wayland socket. chooseDisplayPlatform() then works from that snapshot
 * alone and yields a platform, a notice or an error, or leaves the platform unset when the user's
 * own setting can start. DisplayPlatformOverride writes the result to the environment, which Qt
 * reads as the application object is built, so it has to come before that; restore() puts the
 * platform variable back.
 */
#include "platform/DisplayPlatform.h"

#include "platform/X11Session.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <xcb/xcb.h>

namespace tavril {
namespace {

const QString platformVariable = QStringLiteral("QT_QPA_PLATFORM");

// "xcb" from "xcb:option=value": what follows the colon are the plugin's own options.
QString pluginOf(const QString& platform) {
    return platform.section(QLatin1Char(':'), 0, 0).trimmed();
}

// A platform needs its plugin installed and, for X11 and Wayland, its server within reach. The
// prefix test also covers names such as "wayland-egl", which must still be installed under that
// very name. Other plugins, such as offscreen, need no server and pass on being installed.
bool canStart(const DisplaySituation& situation, const QString& platform) {
    const QString plugin = pluginOf(platform);
    if (!situation.platformPlugins.contains(plugin)) {
        return false;
    }
    if (plugin == QLatin1String("xcb")) {
        return situation.xServerReachable;
    }
    if (plugin.startsWith(QLatin1String("wayland"))) {
        return situation.waylandReachable;
    }
    return true;
}

// Short enough to be read whole in a notice, which shows four lines at most.
QString waylandNotice() {
    return QStringLiteral("Tavrilon se abre en Wayland sin Xwayland: el atajo Ctrl+Alt+T no funciona, y el "
                          "panel y los avisos no salen junto al icono de la bandeja del sistema.");
}

// The platform that works here without the user's word: X11 where its server answers, else Wayland.
DisplayChoice automaticChoice(const DisplaySituation& situation) {
    DisplayChoice choice;
    if (canStart(situation, QStringLiteral("xcb"))) {
        choice.platform = QByteArrayLiteral("xcb");
    } else if (canStart(situation, QStringLiteral("wayland"))) {
        choice.platform = QByteArrayLiteral("wayland");
        choice.notice = waylandNotice();
    } else if (situation.waylandReachable && !situation.platformPlugins.contains(QStringLiteral("wayland"))) {
        choice.error =
            QStringLiteral("Tavrilon no puede abrirse: esta sesión es Wayland sin X11 (Xwayland) y falta la "
                           "plataforma Wayland "
                           "de Qt (el paquete qt6-wayland). Instala qt6-wayland o activa Xwayland.");
    } else {
        choice.error = QStringLiteral("Tavrilon no puede abrirse: no encuentra ninguna pantalla (ni X11 en "
                                      "DISPLAY ni Wayland en WAYLAND_DISPLAY).");
    }
    return choice;
}

QSet<QString> installedPlatformPlugins(const QProcessEnvironment& environment) {
    QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms")};
    const QChar separator = QDir::listSeparator();
    for (const QString& folder :
         environment.value(QStringLiteral("QT_PLUGIN_PATH")).split(separator, Qt::SkipEmptyParts)) {
        folders << folder + QStringLiteral("/platforms");
    }
    // This variable names the plugin folders themselves, so no "/platforms" is added. Empty parts
    // are skipped because QDir takes an empty path as the current directory.
    folders << environment.value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"))
                   .split(separator, Qt::SkipEmptyParts);
    QSet<QString> plugins;
    for (const QString& folder : folders) {
        // Picked by hand rather than with a wildcard filter: Qt compiles a wildcard into a regular
        // expression, which with the icons' folder was a launch's only use of the PCRE library (half a
        // megabyte resident).
        for (const QString& file : QDir(folder).entryList(QDir::Files)) {
            if (!file.startsWith(QLatin1String("libq"), Qt::CaseInsensitive) ||
                !file.endsWith(QLatin1String(".so"), Qt::CaseInsensitive)) {
                continue;
            }
            // Drops "libq" in front and ".so" behind, 4 + 3 = 7 characters: "libqxcb.so" has 10,
            // so 3 are kept from position 4, "xcb".
            QString name = file.mid(4, file.size() - 7);
            // Qt's own Wayland plugin answers to "wayland"; its file is named after its shell integration.
            if (name == QLatin1String("wayland-generic")) {
                name = QStringLiteral("wayland");
            }
            plugins.insert(name);
        }
    }
    return plugins;
}

bool xServerAnswers(const QProcessEnvironment& environment) {
    const QByteArray display = environment.value(QStringLiteral("DISPLAY")).toLocal8Bit();
    if (display.isEmpty()) {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool answers = connection && !xcb_connection_has_error(connection);
    // xcb_connect() returns a connection object even when it fails, so it is released in both
    // cases.
    xcb_disconnect(connection);
    return answers;
}

bool waylandSocketThere(const QProcessEnvironment& environment) {
    QString socket = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    if (socket.isEmpty()) {
        if (!isWaylandSession(environment)) {
            return false;
        }
        // The default socket name is assumed only when the session is known to be Wayland; with
        // XDG_RUNTIME_DIR=/run/user/1000 the path tested becomes /run/user/1000/wayland-0.
        socket = QStringLiteral("wayland-0");
    }
    if (!QDir::isAbsolutePath(socket)) {
        const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
        if (runtime.isEmpty()) {
            return false;
        }
        socket = runtime + QLatin1Char('/') + socket;
    }
    // Only the presence of the path is checked; no connection is made, unlike the X11 probe.
    return QFileInfo::exists(socket);
}

// Respects QT_QPA_PLATFORM as long as one entry of its list can start, and falls back to the
// automatic choice otherwise. With "wayland;xcb", no Wayland socket and an X server that answers,
// the second entry passes and the choice comes back empty: no platform, no notice.
DisplayChoice chooseWithoutInputMethod(const DisplaySituation& situation) {
    const QString asked = situation.environment.value(platformVariable).trimmed();
    if (asked.isEmpty()) {
        return automaticChoice(situation);
    }
    // Qt tries the platforms of a list in order and ends the process when none starts.
    for (const QString& platform : asked.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (canStart(situation, platform)) {
            // The platform stays unset on purpose: the user's variable already leads Qt to this
            // entry, options after the colon included.
            DisplayChoice choice;
            if (pluginOf(platform).startsWith(QLatin1String("wayland"))) {
                choice.notice = waylandNotice();
            }
            return choice;
        }
    }
    DisplayChoice choice = automaticChoice(situation);
    const QString unusable =
        QStringLiteral(
            "QT_QPA_PLATFORM pide «%1», que aquí no puede abrirse (falta su complemento de Qt o su "
            "servidor).")
            .arg(asked);
    // The reason the user's setting was passed over goes in front of whatever the automatic choice
    // said. X11 carries no notice of its own, so it gets a sentence naming it; the Wayland notice
    // is kept after the reason.
    if (!choice.error.isEmpty()) {
        choice.error = unusable + QLatin1Char(' ') + choice.error;
    } else if (choice.platform == "xcb") {
        choice.notice = unusable + QStringLiteral(" Tavrilon se abre en X11.");
    } else {
        choice.notice = unusable + QLatin1Char(' ') + choice.notice;
    }
    return choice;
}

// What runs natively on Wayland: the platform chosen, else the one the user asked for and Qt tries first.
bool nativeWayland(const DisplaySituation& situation, const DisplayChoice& choice) {
    if (!choice.error.isEmpty()) {
        return false;
    }
    // A platform set here replaces the user's list, so it decides alone; the list is walked only
    // when it was left in force.
    if (choice.platform) {
        return pluginOf(QString::fromLatin1(*choice.platform)).startsWith(QLatin1String("wayland"));
    }
    const QString asked = situation.environment.value(platformVariable).trimmed();
    for (const QString& platform : asked.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (canStart(situation, platform)) {
            return pluginOf(platform).startsWith(QLatin1String("wayland"));
        }
    }
    return false;
}

} // namespace

DisplaySituation DisplaySituation::of(const QProcessEnvironment& environment) {
    DisplaySituation situation;
    situation.environment = environment;
    situation.platformPlugins = installedPlatformPlugins(situation.environment);
    situation.xServerReachable = xServerAnswers(situation.environment);
    situation.waylandReachable = waylandSocketThere(situation.environment);
    return situation;
}

DisplayChoice chooseDisplayPlatform(const DisplaySituation& situation) {
    DisplayChoice choice = chooseWithoutInputMethod(situation);
    // Tested after the platform is settled, since the input method depends on it. A QT_IM_MODULE
    // that the user has filled in is left alone; unset or blank counts as no choice.
    if (nativeWayland(situation, choice) &&
        situation.environment.value(QStringLiteral("QT_IM_MODULE")).trimmed().isEmpty()) {
        choice.inputMethod = QByteArrayLiteral("compose");
    }
    return choice;
}

DisplayPlatformOverride::DisplayPlatformOverride(const DisplayChoice& choice) {
    // Set even when the platform is left to the user's variable, hence before the early return;
    // restore() does not touch it.
    if (choice.inputMethod) {
        qputenv("QT_IM_MODULE", *choice.inputMethod);
    }
    if (!choice.platform) {
        return;
    }
    // Keeps "unset" apart from "set but empty", so that restore() can remove the variable in the
    // first case and write the old value back in the second.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        m_previous = qgetenv("QT_QPA_PLATFORM");
    }
    qputenv("QT_QPA_PLATFORM", *choice.platform);
    m_applied = true;
}

void DisplayPlatformOverride::restore() {
    if (!m_applied) {
        return;
    }
    // Cleared so that a second call does nothing and cannot overwrite a value set since.
    m_applied = false;
    if (m_previous) {
        qputenv("QT_QPA_PLATFORM", *m_previous);
    } else {
        qunsetenv("QT_QPA_PLATFORM");
    }
}

} // namespace tavril
