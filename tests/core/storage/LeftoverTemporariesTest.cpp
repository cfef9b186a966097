/*
 * Checks the sweep that deletes the temporaries an atomic replacement can leave behind.
 * temporaryTarget maps a file name back to the file it was to replace, and
 * removeLeftoverTemporaries deletes the regular files whose target the caller's predicate accepts
 * and returns how many went. The suffix rule is tested on fixed names and on the names
 * replaceFileAtomically really creates, so writer and sweep cannot drift apart. The other tests
 * put links, folders and foreign files beside real leftovers and check that those survive.
 */
#include "storage/LeftoverTemporaries.h"
#include "StorageTestSupport.h"
#include "storage/FileAccess.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

class LeftoverTemporariesTest : public StorageTest {
protected:
    // Receives the target, not the temporary's own name: entries.json.0k3zq is judged as
    // entries.json and accepted, notes.txt.abcde as notes.txt and refused.
    static bool isJson(QStringView target) { return target.endsWith(QLatin1String(".json")); }
};

} // namespace

TEST(TemporaryTargetTest, OnlyTheNameAnAtomicReplacementGivesItsTemporaryIsOne) {
    struct Case {
        const char* name;
        const char* target;
    };
    // The last two rows have five valid characters but no target: one has nothing before its dot,
    // the other has no dot.
    const Case cases[] = {
        {"entries.json.0k3zq", "entries.json"},
        {"entries.json.00000", "entries.json"},
        {"tasks-ab12.json.9zldr", "tasks-ab12.json"},
        {"activity.log.abcde", "activity.log"},
        // Not five lowercase base-36 characters after the last dot.
        {"entries.json", ""},
        {"entries.json.0K3ZQ", ""},
        {"entries.json.abcd", ""},
        {"entries.json.abcdef", ""},
        {"entries.json.ab-de", ""},
        {"entries.json.unreadable-20260302-090000", ""},
        {".abcde", ""},
        {"abcde", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(temporaryTarget(QString::fromUtf8(c.name)), QString::fromUtf8(c.target)) << c.name;
    }
}

TEST_F(LeftoverTemporariesTest, TheTemporariesOfAReplacementAreRecognisedAsTheTargetsOwn) {
    // Whatever suffix the writer draws, the sweep knows its temporary: watched as they are made.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch has to exist before the first replacement, since inotify reports only what happens
    // afterwards. A rename is not an IN_CREATE, so the names seen are those of files created in
    // the folder.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(m_dir.path()).constData(), IN_CREATE), 0);
    const QString target = pathOf(QStringLiteral("entries.json"));
    for (int i = 0; i < 40; ++i) {
        ASSERT_FALSE(replaceFileAtomically(target, QByteArray::number(i)));
    }
    QSet<QString> temporaries;
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t got = 0;
    // The descriptor is non-blocking, so read returns -1 once the queue is drained and the loop
    // ends; a blocking one would wait here for ever.
    while ((got = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const QString name = QFile::decodeName(event->name);
            if (name != QLatin1String("entries.json")) {
                temporaries.insert(name);
            }
            // Records vary in length: a fixed header, then len bytes of name padded with NULs.
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // A set holds a repeated name once, so 40 means that each replacement made a temporary with a
    // name of its own.
    EXPECT_EQ(temporaries.size(), 40);
    for (const QString& name : std::as_const(temporaries)) {
        EXPECT_EQ(temporaryTarget(name), QStringLiteral("entries.json")) << name.toStdString();
    }
}

TEST_F(LeftoverTemporariesTest, OnlyTheProgramsOwnRegularTemporariesGoAndNothingIsFollowed) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    // Named like a leftover JSON temporary, so a sweep that went through the folder link below
    // would delete it.
    const QString elsewhere = outside.filePath(QStringLiteral("precious.json.abcde"));
    ASSERT_TRUE(writeBytes(elsewhere, "ajeno"));

    ASSERT_TRUE(writeBytes(pathOf(QStringLiteral("entries.json")), "[]"));
    ASSERT_TRUE(writeBytes(pathOf(QStringLiteral("entries.json.0k3zq")), QByteArray(4096, '[')));
    ASSERT_TRUE(writeBytes(pathOf(QStringLiteral("hidden-today.json.00a1z")), "{"));
    ASSERT_TRUE(writeBytes(pathOf(QStringLiteral("entries.json.unreadable-20260302-090000")), "x"));
    // Another program's file with a name of the same shape.
    ASSERT_TRUE(writeBytes(pathOf(QStringLiteral("notes.txt.abcde")), "ajeno"));
    // A link and a folder with a temporary's name are not files of ours.
    ASSERT_TRUE(QFile::link(elsewhere, pathOf(QStringLiteral("local-tasks.json.zzzzz"))));
    ASSERT_TRUE(QFile::link(outside.path(), pathOf(QStringLiteral("tasks-cache.json.11111"))));
    ASSERT_TRUE(QDir().mkpath(pathOf(QStringLiteral("projects-cache.json.22222"))));
    ASSERT_TRUE(writeBytes(pathOf(QStringLiteral("projects-cache.json.22222/entries.json.33333")), "x"));

    // The two are entries.json.0k3zq and hidden-today.json.00a1z. The second goes although
    // hidden-today.json does not exist, so the target need not be there.
    EXPECT_EQ(removeLeftoverTemporaries(m_dir.path(), isJson), 2);

    // QDir lists a link under what it points to and sorts by name; both links resolve, so they
    // appear here.
    EXPECT_EQ(filesInFolder(),
              (QStringList{
                  QStringLiteral("entries.json"), QStringLiteral("entries.json.unreadable-20260302-090000"),
                  QStringLiteral("local-tasks.json.zzzzz"), QStringLiteral("notes.txt.abcde"),
                  QStringLiteral("projects-cache.json.22222"), QStringLiteral("tasks-cache.json.11111")}));
    EXPECT_EQ(fileBytes(pathOf(QStringLiteral("entries.json"))), "[]");
    EXPECT_TRUE(QFileInfo(pathOf(QStringLiteral("local-tasks.json.zzzzz"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(pathOf(QStringLiteral("projects-cache.json.22222/entries.json.33333"))));
    EXPECT_EQ(fileBytes(elsewhere), "ajeno");
}

TEST_F(LeftoverTemporariesTest, AFolderThatIsALinkIsNotEntered) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString leftover = outside.filePath(QStringLiteral("entries.json.0k3zq"));
    ASSERT_TRUE(writeBytes(leftover, "["));
    const QString link = pathOf(QStringLiteral("Tavrilon"));
    ASSERT_TRUE(QFile::link(outside.path(), link));

    EXPECT_EQ(removeLeftoverTemporaries(link, isJson), 0);
    EXPECT_TRUE(QFileInfo::exists(leftover));
    // A folder that is not there is nothing to do.
    EXPECT_EQ(removeLeftoverTemporaries(pathOf(QStringLiteral("missing")), isJson), 0);
}
