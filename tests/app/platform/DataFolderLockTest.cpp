#include "platform/DataFolderLock.h"
#include "LogCapture.h"
#include "storage/StoredFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

using tavril::DataFolderLock;
using tavril::StoredFile;
using tavril::testing::LogCapture;
using Outcome = DataFolderLock::Outcome;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a lock file says of a holder, in the layout of Qt's lock files (PID, program, host).
QByteArray lockInfo(qint64 pid, const QByteArray& program) {
    return QByteArray::number(pid) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
}

QString thisProcess() {
    return QStringLiteral("el proceso %1 en %2")
        .arg(QCoreApplication::applicationPid())
        .arg(QSysInfo::machineHostName());
}

class DataFolderLockTest : public ::testing::Test {
protected:
    QString folder() const { return m_dir.path(); }
    QString lockPath() const { return m_dir.filePath(DataFolderLock::fileName()); }

    QTemporaryDir m_dir;
};

} // namespace

// Whatever a lock file left behind says, no process holds its kernel lock: the folder is taken and the file
// then names this process. Qt's lock files judged such a file by its PID and the name of the program that
// now has it, or kept it for good when it could not be read.
TEST_F(DataFolderLockTest, AFileLeftBehindNeverKeepsTheFolderWhateverItSays) {
    // A live program named as ours, at the PID a file names.
    QTemporaryDir programs;
    ASSERT_TRUE(programs.isValid());
    const QString namesake = programs.filePath(QStringLiteral("tavrilon"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), namesake));
    QProcess running;
    running.start(namesake, {QStringLiteral("600")});
    ASSERT_TRUE(running.waitForStarted(5000));
    // A program that has ended.
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(ended.waitForStarted(5000));
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(5000));

    struct Case {
        const char* name;
        std::optional<QByteArray> content;
    };
    const Case cases[] = {
        {"an empty file", QByteArray()},
        {"garbage", QByteArray("\x01\xff garbage\n\n\x7f", 14)},
        {"a PID that is not a number", "tavrilon\n\n"},
        {"the PID of a live program named tavrilon", lockInfo(running.processId(), "tavrilon")},
        {"the PID of a live program named Tavrilon", lockInfo(running.processId(), "Tavrilon")},
        {"PID 1, as a crashed holder in a PID namespace of its own left it", lockInfo(1, "tavrilon")},
        {"this process's own PID", lockInfo(QCoreApplication::applicationPid(), "Tavrilon")},
        {"the PID of a program that ended", lockInfo(endedPid, "Tavrilon")},
        {"a file that cannot be read", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(lockPath());
        ASSERT_TRUE(writeFile(lockPath(), c.content.value_or("1\nTavrilon\n")));
        if (!c.content) {
            ASSERT_TRUE(QFile::setPermissions(lockPath(), QFile::Permissions()));
        }
        DataFolderLock lock(folder());
        ASSERT_EQ(lock.take(), Outcome::owned);
        EXPECT_TRUE(lock.owned());
        EXPECT_EQ(lock.holder(), thisProcess());
    }
    running.kill();
    running.waitForFinished(5000);
}

// Held, the folder is refused to any other open of the lock (another process, or this one again) until the
// holder lets it go, and the refusal names the holder and the lock file. Letting go removes the file.
TEST_F(DataFolderLockTest, AHeldFolderIsRefusedWithItsHolderAndFileNamedUntilItIsLetGo) {
    auto first = std::make_unique<DataFolderLock>(folder());
    ASSERT_EQ(first->take(), Outcome::owned);
    EXPECT_EQ(first->take(), Outcome::owned);
    ASSERT_TRUE(QFileInfo::exists(lockPath()));

    DataFolderLock second(folder());
    EXPECT_EQ(second.take(), Outcome::heldElsewhere);
    EXPECT_FALSE(second.owned());
    EXPECT_EQ(second.holder(), thisProcess());
    const QString details = second.heldElsewhereDetails();
    EXPECT_TRUE(details.contains(thisProcess())) << details.toStdString();
    EXPECT_TRUE(details.contains(lockPath())) << details.toStdString();
    EXPECT_EQ(DataFolderLock::heldElsewhereMessage(),
              QStringLiteral("Tavrilon ya está abierto en otra sesión de este usuario."));
    // A file rewritten with nonsense meanwhile changes nothing: the kernel's lock decides.
    ASSERT_TRUE(writeFile(lockPath(), QByteArray()));
    EXPECT_EQ(second.take(), Outcome::heldElsewhere);
    EXPECT_TRUE(second.heldElsewhereDetails().contains(QStringLiteral("otro proceso")));

    first.reset();
    EXPECT_FALSE(QFileInfo::exists(lockPath()));
    EXPECT_EQ(second.take(), Outcome::owned);
    EXPECT_EQ(second.holder(), thisProcess());
}

// Where the lock file cannot be made at launch, the folder is taken before the first write that lands
// there; once another Tavrilon holds it by then, the writes are refused, said as a save's failure, until
// that one lets go.
TEST_F(DataFolderLockTest, ALockThatCouldNotBeMadeAtLaunchIsTakenBeforeTheFirstWriteThatLands) {
    struct Case {
        const char* name;
        // Whether another Tavrilon takes the folder after it became writable and before the write.
        bool otherTakesItFirst;
    };
    for (const Case& c : {Case{"nobody else", false}, Case{"another session took it first", true}}) {
        SCOPED_TRACE(c.name);
        // A folder not there yet stands for one that cannot be written: unlike a read-only folder, it
        // stops root too.
        const QString data = m_dir.filePath(QString::fromLatin1(c.name));
        auto lock = std::make_unique<DataFolderLock>(data);
        ASSERT_EQ(lock->take(), Outcome::unavailable);
        lock->guardWrites();
        StoredFile entries(data + QStringLiteral("/entries.json"), tavril::FileRole::userData, nullptr);
        {
            LogCapture log;
            EXPECT_FALSE(entries.write("[]"));
        }
        EXPECT_FALSE(lock->owned());

        ASSERT_TRUE(QDir().mkpath(data));
        std::optional<DataFolderLock> other;
        if (c.otherTakesItFirst) {
            other.emplace(data);
            ASSERT_EQ(other->take(), Outcome::owned);
            LogCapture log;
            EXPECT_FALSE(entries.write("[1]"));
            EXPECT_FALSE(QFileInfo::exists(entries.path()));
            ASSERT_TRUE(entries.writeFailure());
            EXPECT_TRUE(entries.writeFailure()->startsWith(
                QStringLiteral("Tavrilon está abierto en otra sesión de este usuario (") + thisProcess()))
                << entries.writeFailure()->toStdString();
            EXPECT_TRUE(entries.writeFailure()->contains(data + QStringLiteral("/tavrilon.lock")));
            EXPECT_TRUE(log.joined().contains(QStringLiteral("Tavrilon: error guardando entries.json: ")));
            EXPECT_FALSE(lock->owned());
            other.reset();
        }

        {
            LogCapture log;
            EXPECT_TRUE(entries.write("[2]"));
        }
        EXPECT_EQ(readFile(entries.path()), "[2]");
        EXPECT_TRUE(lock->owned());
        DataFolderLock second(data);
        EXPECT_EQ(second.take(), Outcome::heldElsewhere);

        // Gone with its lock, the check goes too: later writes no longer ask it.
        lock.reset();
        EXPECT_EQ(second.take(), Outcome::owned);
        EXPECT_TRUE(entries.write("[3]"));
    }
}
