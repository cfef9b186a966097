#include "support/XdgSchemeHandlers.h"

#include "core/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tavril {
namespace {

// The test process's XDG folders are its own temporary ones; each test lays out the files it needs and
// clears them again.
class XdgSchemeHandlersTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& path : written) {
            QFile::remove(path);
        }
    }
    void put(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        written.append(path);
    }
    QString userApps() const {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    }
    QString systemApps() const {
        return qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':')).first() +
               QStringLiteral("/applications");
    }
    QString userConfig() const { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

    QStringList written;
};

const QByteArray kClickUpEntry = "[Desktop Entry]\nType=Application\nName=ClickUp\nExec=clickup %U\n"
                                 "MimeType=x-scheme-handler/clickup;\n";

TEST_F(XdgSchemeHandlersTest, NothingInstalledMeansNoHandler) {
    EXPECT_FALSE(hasXdgSchemeHandler(QStringLiteral("clickup")));
    EXPECT_FALSE(hasXdgSchemeHandler(QString()));
}

TEST_F(XdgSchemeHandlersTest, ADesktopEntryDeclaringTheSchemeIsAHandler) {
    put(systemApps() + QStringLiteral("/vendor/clickup.desktop"), kClickUpEntry);
    EXPECT_TRUE(hasXdgSchemeHandler(QStringLiteral("clickup")));
    EXPECT_FALSE(hasXdgSchemeHandler(QStringLiteral("slack")));
}

TEST_F(XdgSchemeHandlersTest, HiddenRemovedOrMissingProgramsDoNotCount) {
    struct Case {
        const char* name;
        QByteArray entry;
        QByteArray mimeapps;
        bool handled;
    };
    const Case cases[] = {
        {"hidden by the user's copy", "[Desktop Entry]\nHidden=true\n", {}, false},
        {"program missing", kClickUpEntry + "TryExec=/nonexistent/clickup\n", {}, false},
        {"program present", kClickUpEntry + "TryExec=/bin/sh\n", {}, true},
        {"association removed", kClickUpEntry,
         "[Removed Associations]\nx-scheme-handler/clickup=clickup.desktop;\n", false},
    };
    for (const Case& c : cases) {
        put(systemApps() + QStringLiteral("/clickup.desktop"), kClickUpEntry);
        if (c.entry != kClickUpEntry) {
            // The user's folder comes first: its entry of the same id is the one that counts.
            put(userApps() + QStringLiteral("/clickup.desktop"), c.entry);
        }
        if (!c.mimeapps.isEmpty()) {
            put(userConfig() + QStringLiteral("/mimeapps.list"), c.mimeapps);
        }
        EXPECT_EQ(hasXdgSchemeHandler(QStringLiteral("clickup")), c.handled) << c.name;
        TearDown();
        written.clear();
    }
}

TEST_F(XdgSchemeHandlersTest, ADefaultApplicationInMimeappsListCounts) {
    // The entry itself does not list the scheme; the user's choice does.
    put(userApps() + QStringLiteral("/clickup-desktop.desktop"),
        "[Desktop Entry]\nType=Application\nName=ClickUp\nExec=clickup %U\n");
    EXPECT_FALSE(hasXdgSchemeHandler(QStringLiteral("clickup")));
    put(userConfig() + QStringLiteral("/mimeapps.list"),
        "[Default Applications]\nx-scheme-handler/clickup=missing.desktop;clickup-desktop.desktop;\n");
    EXPECT_TRUE(hasXdgSchemeHandler(QStringLiteral("clickup")));
}

} // namespace
} // namespace tavril
