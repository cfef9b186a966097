/*
 * Checks which address opening a task leads to, or that nothing is opened, by giving ClickUpLinks
 * an opener that records URLs instead of launching them. The table test also injects the answer on
 * whether the desktop app is there and counts how often it is asked for. The second test leaves
 * that answer to the default lookup, and changes it midway by writing desktop files into the XDG
 * data folder, so the order of its steps matters.
 */
#include "support/ClickUpLinks.h"

#include "core/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <utility>

#include <gtest/gtest.h>

namespace tavril {
namespace {

// A url of std::nullopt and one holding an empty QString are different inputs here, and the table
// has rows for both.
TaskRef task(TaskSource source, const QString& id, std::optional<QString> url) {
    TaskRef ref;
    ref.id = id;
    ref.name = QStringLiteral("Informe");
    ref.source = source;
    ref.url = std::move(url);
    return ref;
}

struct LinkCase {
    const char* name;
    TaskRef task;
    bool desktopApp;
    std::optional<QString> opened; // none: nothing reaches the opener
};

TEST(ClickUpLinksTest, PicksTheDesktopAppTheTaskPageOrNothing) {
    const auto clickup = [](const QString& id, std::optional<QString> url = std::nullopt) {
        return task(TaskSource::clickup, id, std::move(url));
    };
    const auto local = [](std::optional<QString> url) {
        return task(TaskSource::local, QStringLiteral("L1"), url);
    };
    // Doubles as the address a task brings along and as the page expected from the id 86abc when
    // the task's own address is absent, empty or a file URL.
    const QString page = QStringLiteral("https://app.clickup.com/t/86abc");
    const LinkCase cases[] = {
        {"local without address", local(std::nullopt), true, std::nullopt},
        {"local with an empty address", local(QString()), false, std::nullopt},
        {"local with a web address", local(QStringLiteral("https://example.org/x?y=1")), true,
         QStringLiteral("https://example.org/x?y=1")},
        {"local with a plain http address", local(QStringLiteral("http://intranet.local/t")), false,
         QStringLiteral("http://intranet.local/t")},
        {"local with a file address", local(QStringLiteral("file:///etc/passwd")), false, std::nullopt},
        {"local with a script", local(QStringLiteral("javascript:alert(1)")), false, std::nullopt},
        {"local with a desktop link", local(QStringLiteral("clickup://t/1")), true, std::nullopt},
        {"local with no valid address", local(QStringLiteral("https://exa mple.org")), false, std::nullopt},
        {"desktop app, even with a web address", clickup(QStringLiteral("86abc"), page), true,
         QStringLiteral("clickup://t/86abc")},
        {"desktop app, id encoded as one segment", clickup(QStringLiteral("a b/c?d#e")), true,
         QStringLiteral("clickup://t/a%20b%2Fc%3Fd%23e")},
        {"no desktop app, own address", clickup(QStringLiteral("86abc"), page), false, page},
        {"no desktop app, no address", clickup(QStringLiteral("86abc")), false, page},
        {"no desktop app, empty address", clickup(QStringLiteral("86abc"), QString()), false, page},
        {"no desktop app, unusable address",
         clickup(QStringLiteral("86abc"), QStringLiteral("file:///tmp/x")), false, page},
        {"no desktop app, id that would climb out of the path", clickup(QStringLiteral("../../x")), false,
         QStringLiteral("https://app.clickup.com/t/..%2F..%2Fx")},
    };
    for (const LinkCase& c : cases) {
        // Both records start afresh for each row, so the size and the count below belong to a
        // single open().
        QList<QUrl> opened;
        int checks = 0;
        // The lambdas hold references to this row's locals, so links must not outlive the
        // iteration.
        const ClickUpLinks links([&](const QUrl& url) { opened.append(url); },
                                 [&] {
                                     ++checks;
                                     return c.desktopApp;
                                 });
        links.open(c.task);
        if (c.opened) {
            // Has to be fatal: first() on an empty list is not allowed.
            ASSERT_EQ(opened.size(), 1) << c.name;
            // Fully encoded text keeps the escapes visible. The id "a b/c?d#e" must read
            // a%20b%2Fc%3Fd%23e, while the default form would turn %20 back into a space.
            EXPECT_EQ(opened.first().toString(QUrl::FullyEncoded), *c.opened) << c.name;
        } else {
            EXPECT_TRUE(opened.isEmpty()) << c.name;
        }
        // Asked afresh for every ClickUp task, never for a local one.
        EXPECT_EQ(checks, c.task.source == TaskSource::clickup ? 1 : 0) << c.name;
    }
}

TEST(ClickUpLinksTest, TheDesktopAppIsFoundThroughItsXdgSchemeHandler) {
    QList<QUrl> opened;
    const ClickUpLinks links([&](const QUrl& url) { opened.append(url); });
    const TaskRef ref = task(TaskSource::clickup, QStringLiteral("86abc"), std::nullopt);

    // Asked and opened before any file is written: this call yields opened[0], the web page.
    EXPECT_FALSE(links.isDesktopAppInstalled());
    links.open(ref);

    // An installed entry declaring the scheme, and the desktop database listing it.
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    // The database below refers to the entry by this file name, so the two have to change
    // together.
    const QString entry = folder + QStringLiteral("/clickup-desktop.desktop");
    const QString database = folder + QStringLiteral("/mimeinfo.cache");
    QDir().mkpath(folder);
    for (const auto& [path, content] :
         {std::pair{entry, QByteArray("[Desktop Entry]\nType=Application\nName=ClickUp\nExec=sh %U\n"
                                      "MimeType=x-scheme-handler/clickup;\n")},
          std::pair{database,
                    QByteArray("[MIME Cache]\nx-scheme-handler/clickup=clickup-desktop.desktop;\n")}}) {
        // The file closes at the end of each pass, which flushes it before the polling starts.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // GIO reads the folder again a moment after it sees it change: waits for that file notification.
    const QDeadlineTimer deadline(10000);
    // Polls every 200 microseconds and leaves as soon as the app is found; the ten seconds only
    // bound a failing run.
    while (!links.isDesktopAppInstalled() && !deadline.hasExpired()) {
        QThread::usleep(200);
    }
    EXPECT_TRUE(links.isDesktopAppInstalled());
    links.open(ref);
    // Removed ahead of the fatal check below, which would otherwise return early and leave the
    // handler in place for later tests.
    QFile::remove(entry);
    QFile::remove(database);

    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://app.clickup.com/t/86abc"));
    EXPECT_EQ(opened[1].toString(), QStringLiteral("clickup://t/86abc"));
}

} // namespace
} // namespace tavril
