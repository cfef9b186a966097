/*
 * Sorts directory entries by name and deletes the stale ones. temporaryTarget() cuts the random
 * suffix off a name, and removeLeftoverTemporaries() puts each entry of the folder through it,
 * then through the caller's predicate, then through a file type check; a name is unlinked after
 * passing all three.
 */
#include "storage/LeftoverTemporaries.h"

#include <QFile>
#include <QtDebug>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavril {

namespace {

constexpr qsizetype kSuffixLength = 5;

bool isBase36Digit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
}

} // namespace

QString temporaryTarget(QStringView name) {
    // The + 2 is the dot and at least one character of target: "a.0k3zq" (7) gives "a", while
    // ".0k3zq" (6) is refused, so an empty result can only mean no match. It also keeps the index
    // and last() below in range.
    if (name.size() < kSuffixLength + 2 || name[name.size() - kSuffixLength - 1] != u'.') {
        return {};
    }
    for (const QChar c : name.last(kSuffixLength)) {
        if (!isBase36Digit(c)) {
            return {};
        }
    }
    return name.first(name.size() - kSuffixLength - 1).toString();
}

int removeLeftoverTemporaries(const QString& folder, const std::function<bool(QStringView target)>& ours) {
    // The folder is opened once, without following a link, and every name is judged and removed relative to
    // that descriptor: a folder swapped for a link meanwhile leads nowhere else.
    const int dirFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) {
        return 0;
    }
    // On success the stream owns dirFd and closedir() closes both; only on failure is the
    // descriptor closed by hand.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* item = ::readdir(dir)) {
        const QString name = QFile::decodeName(item->d_name);
        const QString target = temporaryTarget(name);
        if (target.isEmpty() || !ours(target)) {
            continue;
        }
        struct stat seen {};
        if (::fstatat(dirFd, item->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) {
            continue;
        }
        if (::unlinkat(dirFd, item->d_name, 0) == 0) {
            ++removed;
            qInfo().noquote() << QStringLiteral(
                                     "Tavrilon: quitado el temporal de una escritura interrumpida: %1")
                                     .arg(folder + QLatin1Char('/') + name);
        }
    }
    ::closedir(dir);
    return removed;
}

} // namespace tavril
