/*
 * Feeds chooseDisplayPlatform tables of made-up situations and compares the platform, notice,
 * error and input method it returns. The rows are plain data that situationOf turns into a
 * DisplaySituation, so they need no real display. Applying a choice is then tried on the process's
 * own QT_IM_MODULE, which the test saves and puts back. The last test goes the other way and
 * checks how DisplaySituation::of reads a situation from an Xvfb server, a temporary runtime
 * folder and the installed plugins.
 */
#include "platform/DisplayPlatform.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tavril::chooseDisplayPlatform;
using tavril::DisplayChoice;
using tavril::DisplaySituation;

namespace {

// One row of the decision table: the fields down to wayland are the input, the rest the expected
// result. Rows are filled by position, so a field added or moved here has to be added or moved in
// the initializers too, including the one in the input method test.
struct Case {
    const char* name;
    // "NAME=value" pairs of the environment.
    QStringList environment;
    // Names of the platform plugins taken as installed; situationOf turns the list into a set.
    QStringList plugins;
    // Whether a server answers is kept apart from the environment, so a row can name DISPLAY and
    // still have no X server behind it.
    bool xServer;
    bool wayland;
    // The platform to force. No value covers both leaving the user's own choice alone and having
    // nothing that can start; the error column tells the two apart.
    std::optional<QByteArray> platform;
    // A piece of the notice (empty: no notice) and of the error (empty: it starts).
    QString notice;
    QString error;
};

// Both lists hold xcb and offscreen, so the Wayland plugin is the only difference between them.
const QStringList withWayland{QStringLiteral("xcb"), QStringLiteral("wayland"), QStringLiteral("offscreen")};
const QStringList withoutWayland{QStringLiteral("xcb"), QStringLiteral("offscreen")};
// Names a socket and the session type but no DISPLAY; the rows that want Xwayland add it with
// plus.
const QStringList waylandSession{QStringLiteral("WAYLAND_DISPLAY=wayland-1"),
                                 QStringLiteral("XDG_SESSION_TYPE=wayland")};

// The list comes in by value, so appending to it leaves the shared constants as they were.
QStringList plus(QStringList list, const QStringList& more) {
    return list << more;
}

DisplaySituation situationOf(const Case& c) {
    DisplaySituation situation;
    for (const QString& pair : c.environment) {
        // Splits at the first equals sign only: section 0 to 0 is the name and section 1 to the
        // end the value, so "A=b=c" gives "A" and "b=c".
        situation.environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    }
    situation.platformPlugins = QSet<QString>(c.plugins.begin(), c.plugins.end());
    situation.xServerReachable = c.xServer;
    situation.waylandReachable = c.wayland;
    return situation;
}

} // namespace

TEST(DisplayPlatform, ChoosesX11WhereItCanAndSaysWhatNativeWaylandLacks) {
    // Expected in the rows that end up natively on Wayland, whether by fallback or by the user's
    // choice; the X11 rows expect no notice or a different one.
    const QString lacks = QStringLiteral("el atajo Ctrl+Alt+T no funciona");
    // With DISPLAY=:1 answering, xcb is expected even though the Wayland plugin is there; the same
    // row with xServer false moves to wayland and gains the notice. QT_QPA_PLATFORM is left alone
    // while one of its entries can start: without the Wayland plugin "wayland;xcb" stands, but
    // "wayland" alone is replaced by xcb.
    const Case cases[] = {
        {"Wayland with Xwayland",
         plus(waylandSession, {QStringLiteral("DISPLAY=:1")}),
         withWayland,
         true,
         true,
         QByteArrayLiteral("xcb"),
         {},
         {}},
        {"Wayland with Xwayland, no Wayland plugin",
         plus(waylandSession, {QStringLiteral("DISPLAY=:1")}),
         withoutWayland,
         true,
         true,
         QByteArrayLiteral("xcb"),
         {},
         {}},
        {"Wayland whose DISPLAY does not answer",
         plus(waylandSession, {QStringLiteral("DISPLAY=:1")}),
         withWayland,
         false,
         true,
         QByteArrayLiteral("wayland"),
         lacks,
         {}},
        {"Wayland without DISPLAY",
         waylandSession,
         withWayland,
         false,
         true,
         QByteArrayLiteral("wayland"),
         lacks,
         {}},
        {"Wayland without DISPLAY nor the Wayland plugin",
         waylandSession,
         withoutWayland,
         false,
         true,
         std::nullopt,
         {},
         QStringLiteral("qt6-wayland")},
        {"the user's own Wayland",
         plus(waylandSession, {QStringLiteral("DISPLAY=:1"), QStringLiteral("QT_QPA_PLATFORM=wayland")}),
         withWayland,
         true,
         true,
         std::nullopt,
         lacks,
         {}},
        {"the user's own Wayland, its plugin missing",
         plus(waylandSession, {QStringLiteral("DISPLAY=:1"), QStringLiteral("QT_QPA_PLATFORM=wayland")}),
         withoutWayland,
         true,
         true,
         QByteArrayLiteral("xcb"),
         QStringLiteral("QT_QPA_PLATFORM pide «wayland»"),
         {}},
        {"the user's own list whose second one starts",
         plus(waylandSession, {QStringLiteral("DISPLAY=:1"), QStringLiteral("QT_QPA_PLATFORM=wayland;xcb")}),
         withoutWayland,
         true,
         true,
         std::nullopt,
         {},
         {}},
        {"the user's own X11 in a Wayland session",
         plus(waylandSession, {QStringLiteral("DISPLAY=:1"), QStringLiteral("QT_QPA_PLATFORM=xcb")}),
         withWayland,
         true,
         true,
         std::nullopt,
         {},
         {}},
        {"the user's own offscreen without any display",
         {QStringLiteral("QT_QPA_PLATFORM=offscreen")},
         withWayland,
         false,
         false,
         std::nullopt,
         {},
         {}},
        {"the user's own X11 without any display",
         {QStringLiteral("QT_QPA_PLATFORM=xcb")},
         withWayland,
         false,
         false,
         std::nullopt,
         {},
         QStringLiteral("QT_QPA_PLATFORM pide «xcb»")},
        {"an X11 session",
         {QStringLiteral("DISPLAY=:0"), QStringLiteral("XDG_SESSION_TYPE=x11")},
         withWayland,
         true,
         false,
         QByteArrayLiteral("xcb"),
         {},
         {}},
        {"an X11 session whose server does not answer",
         {QStringLiteral("DISPLAY=:0")},
         withWayland,
         false,
         false,
         std::nullopt,
         {},
         QStringLiteral("no encuentra ninguna pantalla")},
        {"no display at all",
         {},
         withWayland,
         false,
         false,
         std::nullopt,
         {},
         QStringLiteral("no encuentra ninguna pantalla")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayChoice choice = chooseDisplayPlatform(situationOf(c));
        // Two optionals without a value are equal, so a row that expects nothing to be forced
        // fails if any platform comes back.
        EXPECT_EQ(choice.platform, c.platform);
        // An empty piece needs its own branch: contains is true for an empty string, so without it
        // an unexpected notice would pass unseen.
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(choice.notice.isEmpty()) << choice.notice.toStdString();
        } else {
            EXPECT_TRUE(choice.notice.contains(c.notice)) << choice.notice.toStdString();
        }
        if (c.error.isEmpty()) {
            EXPECT_TRUE(choice.error.isEmpty()) << choice.error.toStdString();
        } else {
            EXPECT_TRUE(choice.error.contains(c.error)) << choice.error.toStdString();
            // Besides holding the row's piece, the message has to open with the refusal to start
            // or with the variable's name.
            EXPECT_TRUE(choice.error.startsWith(QStringLiteral("Tavrilon no puede abrirse")) ||
                        choice.error.startsWith(QStringLiteral("QT_QPA_PLATFORM")))
                << choice.error.toStdString();
        }
    }
}

// Compose is expected only where the run ends natively on Wayland and QT_IM_MODULE is not set yet.
// With Xwayland the choice is xcb, and "wayland;xcb" without the Wayland plugin falls to its
// second entry, so neither gets an input method.
TEST(DisplayPlatform, NativelyOnWaylandTypingGoesThroughQtsComposeInputContextUnlessOneWasChosen) {
    struct InputCase {
        const char* name;
        QStringList environment;
        QStringList plugins;
        bool xServer;
        std::optional<QByteArray> inputMethod;
    };
    const InputCase cases[] = {
        {"Wayland without Xwayland", waylandSession, withWayland, false, QByteArrayLiteral("compose")},
        {"the user's own Wayland",
         plus(waylandSession, {QStringLiteral("DISPLAY=:1"), QStringLiteral("QT_QPA_PLATFORM=wayland")}),
         withWayland, true, QByteArrayLiteral("compose")},
        {"the user's own input method", plus(waylandSession, {QStringLiteral("QT_IM_MODULE=ibus")}),
         withWayland, false, std::nullopt},
        {"Wayland with Xwayland", plus(waylandSession, {QStringLiteral("DISPLAY=:1")}), withWayland, true,
         std::nullopt},
        {"the user's own list whose Wayland cannot start",
         plus(waylandSession, {QStringLiteral("DISPLAY=:1"), QStringLiteral("QT_QPA_PLATFORM=wayland;xcb")}),
         withoutWayland, true, std::nullopt},
        {"Wayland without DISPLAY nor the Wayland plugin", waylandSession, withoutWayland, false,
         std::nullopt},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Wayland counts as reachable in all of these rows. The last three fields are expectations
        // that situationOf does not read, so they stay empty.
        Case situation{c.name, c.environment, c.plugins, c.xServer, true, std::nullopt, {}, {}};
        EXPECT_EQ(chooseDisplayPlatform(situationOf(situation)).inputMethod, c.inputMethod);
    }

    // Set for the whole run: putting the platform back leaves it.
    const QByteArray before = qgetenv("QT_IM_MODULE");
    // Asked separately because qgetenv gives an empty array both for an unset variable and for one
    // set to nothing.
    const bool wasSet = qEnvironmentVariableIsSet("QT_IM_MODULE");
    // Cleared so that the value read back below can only come from the override, not from the
    // machine that runs the test.
    qunsetenv("QT_IM_MODULE");
    DisplayChoice choice;
    choice.platform = QByteArrayLiteral("wayland");
    choice.inputMethod = QByteArrayLiteral("compose");
    // Constructing the object already applies the choice, as the next check reads the variable
    // straight away.
    tavril::DisplayPlatformOverride applied(choice);
    EXPECT_EQ(qgetenv("QT_IM_MODULE"), QByteArrayLiteral("compose"));
    applied.restore();
    EXPECT_EQ(qgetenv("QT_IM_MODULE"), QByteArrayLiteral("compose"));
    // The override leaves the variable set, so the test undoes it by hand; later tests in this
    // process would see compose otherwise. The checks above are EXPECT, not ASSERT, so a failed
    // one still gets here.
    if (wasSet) {
        qputenv("QT_IM_MODULE", before);
    } else {
        qunsetenv("QT_IM_MODULE");
    }
}

class DisplaySituationTest : public tavril::testing::XvfbTest {};

TEST_F(DisplaySituationTest, LooksAtTheServersTheEnvironmentNamesAndTheInstalledPlugins) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Starts empty, so the session variables of the machine running the test stay out of the
    // result.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display()));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-7"));

    DisplaySituation situation = DisplaySituation::of(environment);
    EXPECT_TRUE(situation.xServerReachable);
    // No compositor's socket in the runtime folder.
    EXPECT_FALSE(situation.waylandReachable);
    EXPECT_TRUE(situation.platformPlugins.contains(QStringLiteral("xcb")));
    EXPECT_TRUE(situation.platformPlugins.contains(QStringLiteral("offscreen")));

    // An ordinary file under the socket's name is enough here: the expected answer follows from
    // the path being there, not from a connection to it.
    QFile socket(runtime.filePath(QStringLiteral("wayland-7")));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    // No server is expected at this number, so the X answer turns false in the same step in which
    // the Wayland one turns true.
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":987"));
    situation = DisplaySituation::of(environment);
    EXPECT_FALSE(situation.xServerReachable);
    EXPECT_TRUE(situation.waylandReachable);

    // A Wayland session that names no socket: the compositor's default one.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // The wayland-7 file is still in the folder, so this also shows that a socket under another
    // name is not picked up.
    EXPECT_FALSE(DisplaySituation::of(environment).waylandReachable);
    QFile defaultSocket(runtime.filePath(QStringLiteral("wayland-0")));
    ASSERT_TRUE(defaultSocket.open(QIODevice::WriteOnly));
    defaultSocket.close();
    EXPECT_TRUE(DisplaySituation::of(environment).waylandReachable);
}
