#include "support/XdgSchemeHandlers.h"

#include "core/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace tavril {
namespace {

// The test process's XDG folders are its own temporary ones; each test lays out the files it needs and
// clears them again. GIO keeps what it read of a folder until it sees that folder change, which it learns a
// moment after the write: before asking, settle() writes a fresh marker entry into every folder the tests
// use, last, and waits until GIO answers for all of them, so every earlier write is seen too.
class XdgSchemeHandlersTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& path : written) {
            QFile::remove(path);
        }
        written.clear();
        mimeapps.clear();
    }
    void put(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        if (!written.contains(path)) {
            written.append(path);
        }
    }
    QString userApps() const {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    }
    QString systemApps() const {
        return qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':')).first() +
               QStringLiteral("/applications");
    }
    QString userConfig() const { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

    // What update-desktop-database writes beside the installed entries: who declares which scheme.
    void putDesktopDatabase(const QString& folder, const QByteArray& ids) {
        put(folder + QStringLiteral("/mimeinfo.cache"),
            "[MIME Cache]\nx-scheme-handler/clickup=" + ids + "\n");
    }

    bool handles(const QString& scheme) {
        settle();
        return hasXdgSchemeHandler(scheme);
    }

    void settle() {
        const QString marker = QStringLiteral("tavrilon-marker-%1").arg(++markers);
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Marker\nExec=sh\n";
        put(userApps() + QLatin1Char('/') + marker + QStringLiteral(".desktop"), entry);
        put(systemApps() + QLatin1Char('/') + marker + QStringLiteral("-system.desktop"), entry);
        const QByteArray scheme = "x-scheme-handler/" + marker.toUtf8();
        put(userConfig() + QStringLiteral("/mimeapps.list"),
            mimeapps + "\n[Added Associations]\n" + scheme + "=" + marker.toUtf8() + ".desktop;\n" + scheme +
                "-system=" + marker.toUtf8() + "-system.desktop;\n");
        const auto seen = [&] {
            return hasXdgSchemeHandler(marker) && hasXdgSchemeHandler(marker + QStringLiteral("-system"));
        };
        // Waits for the file notifications GIO reads, not for time to pass: they come within milliseconds.
        const QDeadlineTimer deadline(10000);
        while (!seen() && !deadline.hasExpired()) {
            QThread::usleep(200);
        }
        ASSERT_TRUE(seen()) << "GIO did not see the test's files";
    }

    QStringList written;
    QByteArray mimeapps;
    int markers = 0;
};

const QByteArray kClickUpEntry = "[Desktop Entry]\nType=Application\nName=ClickUp\nExec=sh %U\n"
                                 "MimeType=x-scheme-handler/clickup;\n";

TEST_F(XdgSchemeHandlersTest, NothingInstalledMeansNoHandler) {
    EXPECT_FALSE(handles(QStringLiteral("clickup")));
    EXPECT_FALSE(handles(QString()));
}

TEST_F(XdgSchemeHandlersTest, AnInstalledEntryDeclaringTheSchemeIsAHandler) {
    put(systemApps() + QStringLiteral("/vendor/clickup.desktop"), kClickUpEntry);
    putDesktopDatabase(systemApps(), "vendor-clickup.desktop;");
    EXPECT_TRUE(handles(QStringLiteral("clickup")));
    EXPECT_TRUE(handles(QStringLiteral("ClickUp")));
    EXPECT_FALSE(handles(QStringLiteral("slack")));
}

TEST_F(XdgSchemeHandlersTest, HiddenRemovedOrMissingProgramsDoNotCount) {
    struct Case {
        const char* name;
        QByteArray installed;
        QByteArray usersCopy;
        QByteArray mimeapps;
        bool handled;
    };
    const Case cases[] = {
        {"hidden by the user's copy", kClickUpEntry, "[Desktop Entry]\nHidden=true\n", {}, false},
        {"program to try missing", kClickUpEntry + "TryExec=/nonexistent/clickup\n", {}, {}, false},
        {"program to try present", kClickUpEntry + "TryExec=/bin/sh\n", {}, {}, true},
        {"program to run missing",
         "[Desktop Entry]\nType=Application\nName=ClickUp\nExec=/nonexistent/clickup %U\n"
         "MimeType=x-scheme-handler/clickup;\n",
         {},
         {},
         false},
        {"association removed",
         kClickUpEntry,
         {},
         "[Removed Associations]\nx-scheme-handler/clickup=clickup.desktop;\n",
         false},
    };
    for (const Case& c : cases) {
        put(systemApps() + QStringLiteral("/clickup.desktop"), c.installed);
        putDesktopDatabase(systemApps(), "clickup.desktop;");
        if (!c.usersCopy.isEmpty()) {
            // The user's folder comes first: its entry of the same id is the one that counts.
            put(userApps() + QStringLiteral("/clickup.desktop"), c.usersCopy);
        }
        mimeapps = c.mimeapps;
        EXPECT_EQ(handles(QStringLiteral("clickup")), c.handled) << c.name;
        TearDown();
    }
}

TEST_F(XdgSchemeHandlersTest, ADefaultApplicationInMimeappsListCounts) {
    // The entry itself does not list the scheme; the user's choice does.
    put(userApps() + QStringLiteral("/clickup-desktop.desktop"),
        "[Desktop Entry]\nType=Application\nName=ClickUp\nExec=sh %U\n");
    EXPECT_FALSE(handles(QStringLiteral("clickup")));
    mimeapps = "[Default Applications]\nx-scheme-handler/clickup=missing.desktop;clickup-desktop.desktop;\n";
    EXPECT_TRUE(handles(QStringLiteral("clickup")));
}

} // namespace
} // namespace tavril
