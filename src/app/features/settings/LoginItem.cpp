/*
 * Keeps launching at login as a desktop entry file, with no cached state: each query reads the
 * file and each change writes or deletes it. enable() takes its text from desktopEntry(), which
 * passes the executable through execArgument(). isEnabled() reads the entry back with a strict
 * line parser that treats a malformed file as off.
 */
#include "features/settings/LoginItem.h"

#include "storage/FileAccess.h"
#include "support/AppIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

#include <cerrno>

namespace tavril {

LoginItem::LoginItem(QString autostartDirectory, QString executable)
    : m_directory(std::move(autostartDirectory))
    , m_executable(std::move(executable)) {}

LoginItem LoginItem::system() {
    return LoginItem(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/autostart"),
                     QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath());
}

QString LoginItem::filePath() const {
    return m_directory + QLatin1Char('/') + QLatin1String(kAppId) + QStringLiteral(".desktop");
}

QString LoginItem::execArgument(const QString& executable) {
    // Three layers, undone by readers in the opposite order: the value's own escapes, then field codes,
    // then the shell-like quoting of arguments.
    QString quoted = QStringLiteral("\"");
    // Quoting layer: a $ in the path becomes \$ here, and \\$ once the last layer has run. A
    // backslash in the path ends up as four.
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    quoted += u'"';
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    // This layer must come last, since it also has to double the backslashes that the quoting
    // added.
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

QByteArray LoginItem::desktopEntry(const QString& executable) {
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Tavrilon\n"
                                  "Comment=Contador de tiempo en la bandeja del sistema\n");
    // A line break inside the path arrives here as the two characters \n, so it cannot end the
    // Exec line and start another key.
    text += QStringLiteral("Exec=") + execArgument(executable) + u'\n';
    text += QStringLiteral("Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool LoginItem::isEnabled() const {
    // Read as the stored files are: a pipe or a device at that path must neither hang nor flood the program.
    const FileReading entry = readRegularFile(filePath(), maximumEntrySize);
    if (entry.outcome != FileReading::Outcome::read) {
        return false;
    }
    const QList<QByteArray> lines = entry.bytes.split('\n');
    QByteArray group;
    bool sawEntryGroup = false;
    bool hidden = false;
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            if (!line.endsWith(']')) {
                return false;
            }
            group = line.mid(1, line.size() - 2);
            // Only the first group has to be the desktop entry itself; later groups may have other
            // names. Comments and blank lines may stand before it.
            if (!sawEntryGroup && group != "Desktop Entry") {
                return false;
            }
            sawEntryGroup = true;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // A key before the first group, a line without "=" or an empty key makes the whole file
        // count as off.
        if (!sawEntryGroup || equals <= 0) {
            return false;
        }
        // Hidden counts only inside the main group, so the same key in a later group changes
        // nothing. If it is repeated, the last value wins, and only the exact lower-case "true"
        // hides the entry.
        if (group == "Desktop Entry" && line.left(equals).trimmed() == "Hidden") {
            hidden = line.mid(equals + 1).trimmed() == "true";
        }
    }
    return sawEntryGroup && !hidden;
}

std::optional<QString> LoginItem::enable() {
    // The folder may not exist yet, and the entry cannot be written without it; mkpath also
    // succeeds when it is already there.
    if (!QDir().mkpath(m_directory)) {
        return QStringLiteral("No se pudo crear la carpeta de inicio automático «%1».").arg(m_directory);
    }
    if (const std::optional<QString> error = replaceFileAtomically(filePath(), desktopEntry(m_executable))) {
        return QStringLiteral("No se pudo guardar «%1»: %2").arg(filePath(), *error);
    }
    return std::nullopt;
}

// An entry that is already missing counts as success, so disabling twice reports no error.
std::optional<QString> LoginItem::disable() {
    // Whatever stands there goes, a link as the link itself: nothing is removed through it. A path under
    // something that is not a folder holds nothing to remove.
    if (::unlink(QFile::encodeName(filePath()).constData()) != 0 && errno != ENOENT && errno != ENOTDIR) {
        return QStringLiteral("No se pudo borrar «%1»: %2").arg(filePath(), systemReason(errno));
    }
    return std::nullopt;
}

} // namespace tavril
