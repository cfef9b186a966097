#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The wrapper the qmllint build step runs through: a run of the tool killed by a signal is run again, up to
// three times; whatever else the tool does (a warning, an exit status of its own) is passed on untouched.

namespace {

const QString kWrapper = QStringLiteral(TAVRILON_SOURCE_DIR "/scripts/retry-when-killed.sh");

class RetryWhenKilledTest : public ::testing::Test {
protected:
    // A stand-in tool: each run counts itself in a file, kills itself with that signal while it has run no
    // more than `crashes` times, and otherwise prints the text and exits with the status.
    QString tool(int crashes, const char* signal, const QByteArray& text, int status) {
        const QString path = m_dir.filePath(QStringLiteral("tool"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n"
                   "echo run >> \"" +
                   QFile::encodeName(runsFile()) +
                   "\"\n"
                   "runs=$(wc -l < \"" +
                   QFile::encodeName(runsFile()) +
                   "\")\n"
                   "if [ \"$runs\" -le " +
                   QByteArray::number(crashes) + " ]; then kill -" + signal +
                   " $$; fi\n"
                   "echo \"" +
                   text +
                   " $*\"\n"
                   "exit " +
                   QByteArray::number(status) + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QString runsFile() const { return m_dir.filePath(QStringLiteral("runs")); }
    int runs() const {
        QFile file(runsFile());
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(RetryWhenKilledTest, ARunKilledByASignalIsRunAgainUpToThreeTimesAndAnythingElseIsPassedOn) {
    struct Case {
        const char* name;
        int crashes;
        const char* signal;
        QByteArray text;
        int status;
        int expectedRuns;
        int expectedStatus;
        bool toldOnce;
    };
    const Case cases[] = {
        {"a clean run", 0, "SEGV", "limpio", 0, 1, 0, false},
        {"a warning fails as the tool says", 0, "SEGV", "Warning: main.qml:3:1: Unqualified access", 255, 1,
         255, false},
        {"a warning with status 0 is still printed", 0, "SEGV", "Warning: x", 0, 1, 0, false},
        {"one crash, then clean", 1, "SEGV", "limpio", 0, 2, 0, true},
        {"three crashes, then the warning", 3, "SEGV", "Warning: y", 255, 4, 255, true},
        {"an abort counts as a crash", 2, "ABRT", "limpio", 0, 3, 0, true},
        {"four crashes give up with the crash's status", 4, "SEGV", "never", 0, 4, 128 + 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(runsFile());
        QProcess run;
        run.setProcessChannelMode(QProcess::SeparateChannels);
        run.start(kWrapper, {tool(c.crashes, c.signal, c.text, c.status), QStringLiteral("--bare"),
                             QStringLiteral("a b.qml")});
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), c.expectedStatus);
        EXPECT_EQ(runs(), c.expectedRuns);
        const QByteArray out = run.readAllStandardOutput();
        const QByteArray err = run.readAllStandardError();
        if (c.crashes < 4) {
            // The arguments reach the tool as they were given, the last run's output whole.
            EXPECT_EQ(out, c.text + " --bare a b.qml\n");
        } else {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        }
        EXPECT_EQ(err.contains("was killed by signal"), c.toldOnce) << err.toStdString();
    }
}
