/*
 * Checks the autostart entry behind the "launch at login" setting, both directly through LoginItem
 * and through the GeneralPresenter that shows it. Each test points XDG_CONFIG_HOME at its own
 * temporary folder, so the entry is written and read there. The on or off state is taken from the
 * file itself, which is why tests can prepare it by hand and then ask a fresh LoginItem. The Exec
 * line is checked by decoding it as a desktop would and comparing the result with the original
 * path.
 */
#include "features/settings/LoginItem.h"
#include "NonFilesAtPath.h"
#include "features/settings/GeneralPresenter.h"
#include "services/AppSettings.h"
#include "services/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

using namespace tavril;

namespace {

// The autostart entry under a temporary XDG_CONFIG_HOME, as the running program would write it.
class LoginItemTest : public ::testing::Test {
protected:
    // This has to run before a test calls LoginItem::system(), so that the paths it works out lie
    // in the temporary folder.
    void SetUp() override { qputenv("XDG_CONFIG_HOME", m_folder.path().toUtf8()); }
    void TearDown() override {
        // One test takes write permission off this folder and may stop early on a failed ASSERT.
        // Giving it back here lets the temporary folder be deleted. Where the folder does not
        // exist the call just fails, and the result is ignored.
        QFile::setPermissions(autostart(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qunsetenv("XDG_CONFIG_HOME");
    }

    QString autostart() const { return m_folder.filePath(QStringLiteral("autostart")); }
    QString entryPath() const { return autostart() + QStringLiteral("/io.tavrilon.Tavrilon.desktop"); }
    void writeEntry(const QByteArray& text) {
        QDir().mkpath(autostart());
        QFile file(entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A missing entry reads as empty, the same as an entry without content.
    QByteArray entry() const {
        QFile file(entryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_folder;
};

// What a desktop reads back from an Exec value: the string escapes, then the field codes, then the quoting.
QString readExecArgument(const QString& value) {
    QString unescaped;
    // First layer: the escapes of string values in a desktop file. For /opt/back\slash/t the file
    // holds four backslashes; this loop leaves two, and the quoting loop below leaves one. Taking
    // the next character with ++i keeps the second half of a pair from starting an escape of its
    // own.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == u'n'   ? QChar(u'\n')
                         : next == u't' ? QChar(u'\t')
                         : next == u'r' ? QChar(u'\r')
                                        : next;
        } else {
            unescaped += value[i];
        }
    }
    // Second layer: a single percent sign would begin a field code, so a literal one is written
    // doubled, and 100%% reads back as 100%.
    unescaped.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (!unescaped.startsWith(u'"') || !unescaped.endsWith(u'"')) {
        // The results in angle brackets match none of the paths tested, so a badly written value
        // fails the comparison and shows why.
        return QStringLiteral("<not quoted>");
    }
    QString argument;
    // Third layer: the bounds skip the outer quotes. A backslash is dropped and the character
    // after it taken as it is; a quote, backtick or dollar sign met without one is an error.
    for (qsizetype i = 1; i + 1 < unescaped.size(); ++i) {
        if (unescaped[i] == u'\\') {
            ++i;
        } else if (unescaped[i] == u'"' || unescaped[i] == u'`' || unescaped[i] == u'$') {
            return QStringLiteral("<unescaped reserved character>");
        }
        argument += unescaped[i];
    }
    return argument;
}

TEST_F(LoginItemTest, OnWritesAnEntryThatRunsThisBinaryAndOffRemovesIt) {
    LoginItem item = LoginItem::system();
    EXPECT_EQ(item.filePath(), entryPath());
    // Neither the entry nor its folder has been made yet; that reads as off.
    EXPECT_FALSE(item.isEnabled());
    // Off with nothing there is no error.
    EXPECT_EQ(item.disable(), std::nullopt);

    EXPECT_EQ(item.enable(), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    const QByteArray text = entry();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    QString exec;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("Exec=")) {
            // The prefix "Exec=" is five characters long. The rest is kept still encoded, as
            // readExecArgument expects.
            exec = QString::fromUtf8(line.mid(5));
        }
    }
    EXPECT_EQ(readExecArgument(exec), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(QDir::isAbsolutePath(readExecArgument(exec)));
    // Written whole, with no temporary file left beside it.
    EXPECT_EQ(QDir(autostart()).entryList(QDir::Files), QStringList({"io.tavrilon.Tavrilon.desktop"}));

    EXPECT_EQ(item.disable(), std::nullopt);
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_FALSE(item.isEnabled());
}

TEST_F(LoginItemTest, ExecArgumentSurvivesReservedCharacters) {
    // Between them these paths cover spaces and accents, the characters reserved inside quotes,
    // the percent sign, shell operators that need only the quotes, and a line break.
    for (const char* path :
         {"/usr/bin/tavrilon", "/home/ana maría/bin/tavrilon", "/opt/$HOME/`id`/t", "/opt/\"quoted\"/t",
          "/opt/back\\slash/t", "/opt/100%/t", "/opt/a;b|c&d/t", "/opt/line\nbreak/t"}) {
        const QString executable = QString::fromUtf8(path);
        const QString value = LoginItem::execArgument(executable);
        EXPECT_EQ(readExecArgument(value), executable) << path;
        // A real line break would end the Exec line early and leave the rest as a broken line, so
        // it has to be written as an escape.
        EXPECT_FALSE(value.contains(u'\n')) << path;
    }
}

TEST_F(LoginItemTest, OnlyAReadableVisibleEntryCountsAsOn) {
    // The rules the rows pin down: comments and blank lines may come first, but the first group
    // must be [Desktop Entry]. Hidden=true turns the entry off only inside that group, with or
    // without spaces around the equals sign; in a later group it has no effect. A broken header, a
    // line that is no key, and an empty file all read as off.
    const std::pair<const char*, bool> cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/usr/bin/tavrilon\n", true},
        {"# made by hand\n\n[Desktop Entry]\nExec=x\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=x\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=x\nHidden = true\n", false},
        {"[Desktop Action new]\nHidden=true\n[Desktop Entry]\nExec=x\n", false},
        {"[Desktop Entry]\nExec=x\n[Other Group]\nHidden=true\n", true},
        {"Exec=x\n", false},
        {"[Desktop Entry\nExec=x\n", false},
        {"[Desktop Entry]\nthis is not a key\n", false},
        {"", false},
    };
    for (const auto& [text, on] : cases) {
        // Opening for writing empties the file, so each row replaces the one before.
        writeEntry(text);
        EXPECT_EQ(LoginItem::system().isEnabled(), on) << text;
    }
}

TEST_F(LoginItemTest, AFailedWriteShowsItsReasonInRedAndTheToggleStaysWhereItWasPut) {
    QTemporaryDir settingsFolder;
    UserDefaults defaults(settingsFolder.filePath(QStringLiteral("defaults.json")));
    AppSettings settings(defaults);
    // A file where the autostart folder should be stops every user, root included.
    QFile blocker(autostart());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    GeneralPresenter presenter(settings, LoginItem::system());
    EXPECT_FALSE(presenter.launchAtLogin());
    presenter.setLaunchAtLogin(true);
    // The toggle shows what was asked for, although the entry was not written; the next
    // LoginItem::system() check confirms that the real state is still off.
    EXPECT_TRUE(presenter.launchAtLogin());
    EXPECT_TRUE(presenter.loginError().contains(autostart())) << presenter.loginError().toStdString();
    EXPECT_FALSE(LoginItem::system().isEnabled());

    // Turning it off again succeeds (nothing to remove) and clears the message.
    presenter.setLaunchAtLogin(false);
    EXPECT_FALSE(presenter.launchAtLogin());
    EXPECT_EQ(presenter.loginError(), QString());

    // A pane built afresh shows the system's state and no message.
    presenter.setLaunchAtLogin(true);
    // The blocking file is still there, so the call above failed again. Only the presenter that
    // made the attempt holds the wish and the message.
    GeneralPresenter again(settings, LoginItem::system());
    EXPECT_FALSE(again.launchAtLogin());
    EXPECT_EQ(again.loginError(), QString());
}

TEST_F(LoginItemTest, WhatIsNotARegularFileOfSaneSizeAtTheEntrysPathIsOffAndNeverWrittenThrough) {
    QTemporaryDir settingsFolder;
    UserDefaults defaults(settingsFolder.filePath(QStringLiteral("defaults.json")));
    AppSettings settings(defaults);
    using tavril::testing::NonFileAtPath;
    std::vector<NonFileAtPath> kinds = {
        // Read, it would never end; only looked at, it is harmless.
        {"a link to /dev/zero", QStringLiteral("es un enlace simbólico"),
         [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); },
         [](const QString& path) { return QFile::symLinkTarget(path) == QStringLiteral("/dev/zero"); }},
        {"a file too large to be an entry",
         QString(),
         [](const QString& path) {
             QFile file(path);
             // The header is well formed, so the size is what matters: 18 bytes before the filler
             // and 1 after put the file 19 bytes over the limit.
             return file.open(QIODevice::WriteOnly) &&
                    file.write("[Desktop Entry]\n# " + QByteArray(LoginItem::maximumEntrySize, 'x') + "\n") >
                        0;
         },
         {}},
    };
    for (const NonFileAtPath& kind : tavril::testing::nonFilesAtPath()) {
        kinds.push_back(kind);
    }
    for (const NonFileAtPath& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // Clears what the previous kind left, so that make() finds the path free.
        QDir(autostart()).removeRecursively();
        QDir().mkpath(autostart());
        if (!kind.make(entryPath())) {
            continue; // a device where this machine cannot make one
        }
        // Opening the General pane reads the entry: a FIFO must not hang it, a device must not flood it.
        GeneralPresenter presenter(settings, LoginItem::system());
        EXPECT_FALSE(presenter.launchAtLogin());
        // A kind without this function is tested for reading only. That is the oversized file,
        // which is still a regular file.
        if (!kind.untouched) {
            continue;
        }
        presenter.setLaunchAtLogin(true);
        EXPECT_EQ(presenter.loginError(), QStringLiteral("No se pudo guardar «") + entryPath() +
                                              QStringLiteral("»: no se puede escribir ahí: ") +
                                              kind.description);
        EXPECT_TRUE(kind.untouched(entryPath()));
        // Exactly one name, with system entries listed too: the refused write left no temporary
        // file beside the entry.
        EXPECT_EQ(QDir(autostart())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("io.tavrilon.Tavrilon.desktop")});
    }
}

TEST_F(LoginItemTest, AReadOnlyAutostartFolderRefusesBothWays) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root";
    }
    LoginItem item = LoginItem::system();
    QDir().mkpath(autostart());
    // Without write permission the folder can still be entered and read, but nothing in it can be
    // created or deleted.
    ASSERT_TRUE(QFile::setPermissions(autostart(), QFile::ReadOwner | QFile::ExeOwner));
    const std::optional<QString> refused = item.enable();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->startsWith(QStringLiteral("No se pudo guardar"))) << refused->toStdString();
    EXPECT_FALSE(item.isEnabled());

    // Write permission comes back just long enough to create a real entry. Deleting a file needs
    // write permission on its folder, so taking it away again makes disable() fail.
    ASSERT_TRUE(QFile::setPermissions(autostart(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_EQ(item.enable(), std::nullopt);
    ASSERT_TRUE(QFile::setPermissions(autostart(), QFile::ReadOwner | QFile::ExeOwner));
    const std::optional<QString> kept = item.disable();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->startsWith(QStringLiteral("No se pudo borrar")));
    // The entry is still there and readable, so the state must go on saying on after the failed
    // removal.
    EXPECT_TRUE(item.isEnabled());
}

} // namespace
