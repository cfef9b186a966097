/*
 * Exercises reading and replacing files on a real disk, mostly inside the fixture's temporary
 * folder. Replacing is all or nothing: after a refused target, a producer that gives up or a write
 * past a size cap, the old content must still be there and the folder must hold no extra file.
 * Reading, whole or at an offset, reports an outcome that tells a missing file from something that
 * isn't a regular file and from a failure. Error texts are compared word for word in Spanish, so
 * rewording one in the storage code breaks these tests.
 */
#include "storage/FileAccess.h"
#include "StorageTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <clocale>

using namespace tavril;
using namespace tavril::testing;

namespace {

class FileAccessTest : public StorageTest {
protected:
    // Uses lstat, so a symbolic link would give its own mode and not its target's. The mask drops
    // the file type bits and keeps the permissions with setuid, setgid and sticky. The status
    // starts zeroed, so a path that can't be examined gives 0.
    static mode_t modeOf(const QString& path) {
        struct stat status {};
        ::lstat(QFile::encodeName(path).constData(), &status);
        return status.st_mode & 07777;
    }
};

// The C library's texts follow the locale; these tests pin it to C, where they are English.
class CLocale {
public:
    // Passing a null locale asks for the current one without changing it. The answer is copied
    // into a QByteArray because the C library may overwrite its string on the next setlocale call,
    // which comes right after.
    CLocale()
        : m_previous(std::setlocale(LC_ALL, nullptr)) {
        std::setlocale(LC_ALL, "C");
    }
    // The locale belongs to the whole process, so without this the tests run afterwards would
    // inherit C.
    ~CLocale() { std::setlocale(LC_ALL, m_previous.constData()); }

private:
    QByteArray m_previous;
};

} // namespace

TEST_F(FileAccessTest, ReplacingWritesTheBytesKeepsTheFilesPermissionsAndLeavesNothingElse) {
    const QString path = pathOf("informe.csv");
    EXPECT_EQ(replaceFileAtomically(path, "primero"), std::nullopt);
    EXPECT_EQ(fileBytes(path), "primero");

    // Read and write for the owner plus read for the group is 0640, the mode expected again once
    // the content has been replaced.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_EQ(replaceFileAtomically(path, "segundo"), std::nullopt);
    EXPECT_EQ(fileBytes(path), "segundo");
    EXPECT_EQ(modeOf(path), 0640u);
    // Empty content is a valid replacement: the file stays, with zero bytes.
    EXPECT_EQ(replaceFileAtomically(path, ""), std::nullopt);
    EXPECT_EQ(fileBytes(path), "");
    EXPECT_EQ(filesInFolder(), QStringList{"informe.csv"});
}

TEST_F(FileAccessTest, WhatIsNotARegularFileIsNeverWrittenThroughNorReplaced) {
    for (const NonFileAtPath& kind : nonFilesAtPath()) {
        SCOPED_TRACE(kind.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("tasks-E1.json");
        if (!kind.make(path)) {
            continue; // a device where this machine cannot make one
        }
        // The check made beforehand and the replacement itself must give the same reason, so a
        // caller can show either one.
        const QString why = QStringLiteral("no se puede escribir ahí: ") + kind.description;
        EXPECT_EQ(whyNotWritable(path), why);
        EXPECT_EQ(replaceFileAtomically(path, "[]"), why);
        EXPECT_TRUE(kind.untouched(path));
        // No temporary file left beside it either.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"tasks-E1.json"});
    }
    // A path with nothing there counts as writable, since replacing also creates files.
    EXPECT_EQ(whyNotWritable(pathOf("missing.json")), std::nullopt);
    ASSERT_TRUE(writeBytes(pathOf("regular.json"), "[]"));
    EXPECT_EQ(whyNotWritable(pathOf("regular.json")), std::nullopt);
}

TEST_F(FileAccessTest, AFullDiskFailsTheWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    const QString path = pathOf("informe.csv");
    ASSERT_TRUE(writeBytes(path, "el informe de ayer"));
    const QByteArray large(64 * 1024, 'x');
    std::optional<QString> existing;
    std::optional<QString> fresh;
    {
        // Past the cap a write fails as on a full disk; a buffered writer only finds out when it closes.
        FileSizeLimit limit(4096);
        // Tried over an existing file and at a new path under the same cap: 64 KiB against 4096
        // bytes. The first must keep yesterday's text, the second must not appear in the folder at
        // all.
        existing = replaceFileAtomically(path, large);
        fresh = replaceFileAtomically(pathOf("nuevo.csv"), large);
    }
    EXPECT_EQ(existing, QStringLiteral("el archivo supera el tamaño máximo permitido"));
    EXPECT_EQ(fresh, existing);
    EXPECT_EQ(fileBytes(path), "el informe de ayer");
    EXPECT_EQ(filesInFolder(), QStringList{"informe.csv"});
}

// A file given in pieces is the pieces joined; a producer that stops, or a write that fails part way, leaves
// the old file as it was and nothing beside it.
TEST_F(FileAccessTest, AFileGivenInPiecesLandsWholeOrNotAtAll) {
    const QString path = pathOf("entries.json");
    ASSERT_TRUE(writeBytes(path, "[]"));
    const QByteArray piece(40 * 1024, 'x');
    // Builds a producer that writes the piece count times and then returns stop, where a text
    // means it gave up. The inner lambda captures by copy because count and stop are parameters of
    // a call that is over by the time the producer runs.
    const auto pieces = [&](int count, std::optional<QString> stop) -> FileProducer {
        return [=](const FileWrite& write) -> std::optional<QString> {
            for (int i = 0; i < count; ++i) {
                // A refused write ends the producer without a reason of its own; the replacement
                // must still report the write's error, as the capped case below expects.
                if (!write(piece)) {
                    return std::nullopt;
                }
            }
            return stop;
        };
    };

    EXPECT_EQ(replaceFileAtomically(path, pieces(3, std::nullopt)), std::nullopt);
    EXPECT_EQ(fileBytes(path), piece + piece + piece);

    // Both pieces are written before the producer gives up, so 80 KiB already handed over must not
    // reach the file, which keeps its three pieces.
    EXPECT_EQ(replaceFileAtomically(path, pieces(2, QStringLiteral("se acabó"))), QStringLiteral("se acabó"));
    EXPECT_EQ(fileBytes(path), piece + piece + piece);
    {
        // Two pieces of 40 KiB fit under 100 KiB and the third would make 120, so the failure
        // comes after part of the content was accepted.
        FileSizeLimit limit(100 * 1024);
        EXPECT_EQ(replaceFileAtomically(path, pieces(4, std::nullopt)),
                  QStringLiteral("el archivo supera el tamaño máximo permitido"));
    }
    EXPECT_EQ(fileBytes(path), piece + piece + piece);
    EXPECT_EQ(filesInFolder(), QStringList{"entries.json"});
}

// Read anywhere, a file is what it held when opened; what is not a regular file is not opened at all.
TEST_F(FileAccessTest, AFileOpenedForReadingIsReadWhereAsked) {
    const QString path = pathOf("entries.json");
    ASSERT_TRUE(writeBytes(path, "0123456789"));
    FileReading reading;
    std::optional<RegularFileReader> file = RegularFileReader::open(path, reading);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 10);
    QByteArray into(4, '\0');
    // Offset 6 plus 4 bytes ends exactly at the size of 10, the last position where a read of four
    // succeeds.
    EXPECT_TRUE(file->readAt(6, into.data(), 4));
    EXPECT_EQ(into, "6789");
    // Bytes 8 and 9 exist but 10 and 11 don't: a read that can't be filled completely fails
    // instead of returning a part.
    EXPECT_FALSE(file->readAt(8, into.data(), 4)) << "past the end";

    for (const NonFileAtPath& kind : nonFilesAtPath()) {
        SCOPED_TRACE(kind.what);
        QTemporaryDir dir;
        const QString other = dir.filePath("entries.json");
        if (!kind.make(other)) {
            continue;
        }
        FileReading seen;
        EXPECT_FALSE(RegularFileReader::open(other, seen));
        EXPECT_EQ(seen.outcome, FileReading::Outcome::notAFile);
    }
    FileReading missing;
    EXPECT_FALSE(RegularFileReader::open(pathOf("missing.json"), missing));
    EXPECT_EQ(missing.outcome, FileReading::Outcome::missing);
}

TEST_F(FileAccessTest, OnlyRegularFilesOfSaneSizeAreRead) {
    using Outcome = FileReading::Outcome;
    for (const NonFileAtPath& kind : nonFilesAtPath()) {
        SCOPED_TRACE(kind.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("entry.desktop");
        if (!kind.make(path)) {
            continue;
        }
        const FileReading reading = readRegularFile(path, 1024);
        EXPECT_EQ(reading.outcome, Outcome::notAFile);
        EXPECT_EQ(reading.error, kind.description);
        EXPECT_TRUE(reading.bytes.isEmpty());
        EXPECT_TRUE(kind.untouched(path));
    }
    // The endless device itself: only looked at, never opened.
    ASSERT_TRUE(QFile::link("/dev/zero", pathOf("zero")));
    EXPECT_EQ(readRegularFile(pathOf("zero"), 1024).outcome, Outcome::notAFile);

    // The limit is inclusive: 1024 bytes are read under a limit of 1024, and the 1025 of the next
    // file are refused as a failure, with the limit given in KB.
    ASSERT_TRUE(writeBytes(pathOf("small"), QByteArray(1024, 'a')));
    const FileReading small = readRegularFile(pathOf("small"), 1024);
    EXPECT_EQ(small.outcome, Outcome::read);
    EXPECT_EQ(small.bytes, QByteArray(1024, 'a'));

    ASSERT_TRUE(writeBytes(pathOf("large"), QByteArray(1025, 'a')));
    const FileReading large = readRegularFile(pathOf("large"), 1024);
    EXPECT_EQ(large.outcome, Outcome::failed);
    EXPECT_EQ(large.error, QStringLiteral("ocupa más de 1 KB"));
    EXPECT_EQ(readRegularFile(pathOf("missing"), 1024).outcome, Outcome::missing);
    // Here a regular file stands where a folder would have to be. The system reports that
    // differently from an absent name, yet the outcome is the same: missing.
    EXPECT_EQ(readRegularFile(pathOf("small/under-a-file"), 1024).outcome, Outcome::missing);
}

TEST_F(FileAccessTest, SystemReasonsAreSpanishWhateverTheLocale) {
    // Under the C locale the library's own texts are English, so one that slipped through
    // untranslated would differ from the Spanish expected here.
    const CLocale locale;
    const std::pair<int, const char*> reasons[] = {
        {EACCES, "permiso denegado"},
        {ENOSPC, "no queda espacio en el disco"},
        {EDQUOT, "se ha superado la cuota de disco"},
        {EFBIG, "el archivo supera el tamaño máximo permitido"},
        {EROFS, "el sistema de archivos es de solo lectura"},
        {ENOENT, "no existe el archivo o la carpeta"},
        {ENOTDIR, "una parte de la ruta no es una carpeta"},
        {EISDIR, "es una carpeta"},
        {EIO, "error de entrada/salida"},
        {9999, "error del sistema n.º 9999"},
    };
    // The last number has no text of its own and falls back to a general one that carries the
    // number.
    for (const auto& [error, text] : reasons) {
        EXPECT_EQ(systemReason(error), QString::fromUtf8(text)) << error;
    }
    // As a failed write gives it.
    ASSERT_TRUE(writeBytes(pathOf("blocker"), "x"));
    // The parent in this path is a regular file, so the system's reason is ENOTDIR, and it must
    // come out in the words of the table above.
    EXPECT_EQ(replaceFileAtomically(pathOf("blocker/informe.csv"), "x"),
              QStringLiteral("una parte de la ruta no es una carpeta"));
}
