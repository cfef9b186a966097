#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace tavril {

// The reason of a failed system call, in Spanish whatever the process's locale: the C library's own texts
// follow LANG and would put English (or any language) into the program's Spanish messages.
QString systemReason(int error);

// What reading a file found.
struct FileReading {
    enum class Outcome {
        // Nothing at the path (nor its folder).
        missing,
        read,
        // Something that is not a regular file stands at the path: a symbolic link, a folder, a FIFO, a
        // device or a socket. It is neither read nor ever written over.
        notAFile,
        // A regular file that could not be read whole: no permission, too large, an input error.
        failed,
    };
    Outcome outcome = Outcome::missing;
    QByteArray bytes; // when read
    QString error;    // when notAFile or failed, in Spanish
};

// Reads a regular file of at most maximumSize bytes. What is not a regular file is never opened (a FIFO would
// block for good, a device such as /dev/zero never ends and opening some devices has effects of its own), and
// a symbolic link is not followed.
FileReading readRegularFile(const QString& path, qint64 maximumSize);

// Replaces the file at the path with the bytes, atomically: they go to a new file beside it, every write
// checked (a full disk or a size limit shows in the write itself, not later), flushed to the disk and then
// renamed over the path, so a failure leaves the previous file as it was and no temporary file behind. A
// path that exists and is not a regular file is never written through nor replaced. An existing file keeps
// its permission bits; a new one gets the usual ones (0666 less the umask).
// None on success, else the reason in Spanish.
std::optional<QString> replaceFileAtomically(const QString& path, QByteArrayView bytes);

// Writes a piece of a new file whole; false once a write failed, and from then on.
using FileWrite = std::function<bool(QByteArrayView)>;
// Hands a new file its content piece by piece; the reason it could not give all of it, none when it did.
using FileProducer = std::function<std::optional<QString>(const FileWrite&)>;
// The same, the content coming from `produce` in pieces, so that a large file never needs to be whole in
// memory. A producer that stops leaves the previous file as it was.
std::optional<QString> replaceFileAtomically(const QString& path, const FileProducer& produce);

// A regular file open for reading, opened as readRegularFile opens one, read anywhere in it.
class RegularFileReader {
public:
    // None when there is no regular file to read at the path: the reading then says what stands there.
    static std::optional<RegularFileReader> open(const QString& path, FileReading& reading);
    RegularFileReader(RegularFileReader&& other) noexcept;
    RegularFileReader& operator=(RegularFileReader&&) = delete;
    ~RegularFileReader();

    // The size the file had when it was opened.
    qint64 size() const { return m_size; }
    // Reads exactly `size` bytes from the offset; false when they are not all there or reading failed.
    bool readAt(qint64 offset, char* into, qsizetype size) const;

private:
    RegularFileReader(int fd, qint64 size)
        : m_fd(fd)
        , m_size(size) {}
    int m_fd = -1;
    qint64 m_size = 0;
};

// Why nothing may be written at the path because of what stands there ("no se puede escribir ahí: es un
// enlace simbólico"); none when it is missing or a regular file.
std::optional<QString> whyNotWritable(const QString& path);

} // namespace tavril
