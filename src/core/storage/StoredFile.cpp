#include "storage/StoredFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tavril {
namespace {

QString setAsideStamp(const Clock* clock) {
    const QDateTime now = clock ? clock->now() : QDateTime::currentDateTimeUtc();
    return now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

} // namespace

void logLine(const QString& line) {
    qWarning("%s", qUtf8Printable(line));
}

StoredFile::StoredFile(QString path, FileRole role, const Clock* clock)
    : m_path(std::move(path))
    , m_role(role)
    , m_clock(clock) {}

QString StoredFile::fileName() const {
    return QFileInfo(m_path).fileName();
}

std::optional<QByteArray> StoredFile::read() {
    m_vetted = true;
    const QFileInfo info(m_path);
    if (!info.exists()) {
        m_blockedBecause.clear();
        return std::nullopt;
    }
    QFile file(m_path);
    QString error;
    QByteArray bytes;
    if (info.isDir()) {
        error = QStringLiteral("es una carpeta");
    } else if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            error = file.errorString();
        }
    }
    if (!error.isEmpty()) {
        if (m_role == FileRole::userData) {
            // Writing over a file we could not even read could destroy the user's history.
            m_blockedBecause = QStringLiteral("no se pudo leer el archivo existente (") + error +
                               QStringLiteral("); no se escribe encima");
            logLine(QStringLiteral("Tavrilon: no se puede leer ") + fileName() + QStringLiteral(": ") +
                    error + QStringLiteral("; se conserva y no se guardará encima"));
        }
        return std::nullopt;
    }
    m_blockedBecause.clear();
    return bytes;
}

void StoredFile::rejectContent() {
    if (m_role != FileRole::userData) {
        return;
    }
    const QString base = m_path + QStringLiteral(".unreadable-") + setAsideStamp(m_clock);
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        target = base + u'-' + QString::number(n);
    }
    QFile file(m_path);
    if (file.rename(target)) {
        logLine(QStringLiteral("Tavrilon: ") + fileName() +
                QStringLiteral(" no se puede leer; se ha apartado como ") + QFileInfo(target).fileName());
        return;
    }
    m_blockedBecause = QStringLiteral("el archivo existente no se puede leer ni apartar (") +
                       file.errorString() + QStringLiteral("); no se escribe encima");
    logLine(QStringLiteral("Tavrilon: ") + fileName() + QStringLiteral(" no se puede leer ni apartar: ") +
            file.errorString() + QStringLiteral("; se conserva y no se guardará encima"));
}

bool StoredFile::write(const QByteArray& bytes) {
    if (m_role == FileRole::userData && !m_blockedBecause.isEmpty()) {
        return failSave(m_blockedBecause);
    }
    QSaveFile file(m_path);
    // Unbuffered, and every short write retried: a buffered QSaveFile can commit a file cut short by a full
    // disk or a size limit and still report success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return failSave(file.errorString());
    }
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString error = file.errorString();
            file.cancelWriting();
            return failSave(error);
        }
        done += written;
    }
    if (!file.commit()) {
        return failSave(file.errorString());
    }
    m_vetted = true;
    return true;
}

bool StoredFile::failSave(const QString& error) const {
    logLine(QStringLiteral("Tavrilon: error guardando ") + fileName() + QStringLiteral(": ") + error);
    return false;
}

} // namespace tavril
