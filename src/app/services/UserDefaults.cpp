#include "services/UserDefaults.h"

#include "support/AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace tavril {
namespace {

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

void logLine(const QString& line) {
    // The line is an argument, never the format.
    qWarning("%s", qUtf8Printable(line));
}

} // namespace

UserDefaults::UserDefaults(QString filePath, const Clock* clock, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_clock(clock ? clock : &systemClock()) {
    load();
}

QString UserDefaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QLatin1String(kAppFolderName) + QStringLiteral("/defaults.json");
}

void UserDefaults::load() {
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // Permissions or I/O: the settings may be fine, so keep the file and refuse to replace it.
        m_writeBlocked = true;
        logLine(QStringLiteral("Tavrilon: no se puede leer %1: %2")
                    .arg(QFileInfo(m_filePath).fileName(), file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed) {
        m_writeBlocked = true;
        logLine(QStringLiteral("Tavrilon: no se puede leer %1: %2")
                    .arg(QFileInfo(m_filePath).fileName(), file.errorString()));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        m_values = document.object();
        return;
    }
    // Not ours to understand, but maybe the user's to rescue: move it aside rather than overwrite it.
    const QString aside = m_filePath + QStringLiteral(".unreadable-") +
                          m_clock->now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (QFile::rename(m_filePath, aside)) {
        logLine(QStringLiteral("Tavrilon: %1 no se puede leer; se ha apartado como %2")
                    .arg(QFileInfo(m_filePath).fileName(), QFileInfo(aside).fileName()));
    } else {
        m_writeBlocked = true;
        logLine(QStringLiteral("Tavrilon: %1 no se puede leer ni apartar; no se escribirá encima")
                    .arg(QFileInfo(m_filePath).fileName()));
    }
}

bool UserDefaults::save() {
    const QString name = QFileInfo(m_filePath).fileName();
    if (m_writeBlocked) {
        m_dirty = true;
        logLine(
            QStringLiteral("Tavrilon: error guardando %1: el archivo existente no se pudo leer").arg(name));
        return false;
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Indented);
        ok = file.write(bytes) == bytes.size();
    }
    if (ok) {
        ok = file.commit();
    } else {
        file.cancelWriting();
    }
    m_dirty = !ok;
    if (!ok) {
        logLine(QStringLiteral("Tavrilon: error guardando %1: %2").arg(name, file.errorString()));
    }
    return ok;
}

std::optional<QJsonValue> UserDefaults::value(const QString& key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) {
        return std::nullopt;
    }
    return it.value();
}

std::optional<qint64> UserDefaults::integer(const QString& key) const {
    const auto stored = value(key);
    if (!stored || !stored->isDouble()) {
        return std::nullopt;
    }
    // Qt keeps integral JSON numbers exact as 64-bit integers; anything else must be a whole double that
    // fits.
    const QVariant variant = stored->toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        return variant.toLongLong();
    }
    const double number = stored->toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2e18 || number > 9.2e18) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

std::optional<double> UserDefaults::number(const QString& key) const {
    const auto stored = value(key);
    if (!stored || !stored->isDouble()) {
        return std::nullopt;
    }
    return stored->toDouble();
}

std::optional<bool> UserDefaults::boolean(const QString& key) const {
    const auto stored = value(key);
    if (!stored || !stored->isBool()) {
        return std::nullopt;
    }
    return stored->toBool();
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const auto stored = value(key);
    if (!stored || !stored->isString()) {
        return std::nullopt;
    }
    return stored->toString();
}

std::optional<QStringList> UserDefaults::stringList(const QString& key) const {
    const auto stored = value(key);
    if (!stored || !stored->isArray()) {
        return std::nullopt;
    }
    QStringList texts;
    const QJsonArray array = stored->toArray();
    texts.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString()) {
            return std::nullopt;
        }
        texts.append(element.toString());
    }
    return texts;
}

bool UserDefaults::setValue(const QString& key, const QJsonValue& value) {
    if (value.isNull() || value.isUndefined()) {
        return remove(key);
    }
    if (value.isDouble() && !std::isfinite(value.toDouble())) {
        return false;
    }
    const auto it = m_values.constFind(key);
    const bool changed = it == m_values.constEnd() || it.value() != value;
    if (!changed && !m_dirty) {
        return true;
    }
    m_values.insert(key, value);
    const bool saved = save();
    if (changed) {
        emit valueChanged(key);
    }
    return saved;
}

bool UserDefaults::setNumber(const QString& key, double value) {
    if (!std::isfinite(value)) {
        return false;
    }
    return setValue(key, QJsonValue(value));
}

bool UserDefaults::setStringList(const QString& key, const QStringList& value) {
    return setValue(key, QJsonArray::fromStringList(value));
}

bool UserDefaults::remove(const QString& key) {
    const bool changed = m_values.contains(key);
    if (!changed && !m_dirty) {
        return true;
    }
    m_values.remove(key);
    const bool saved = save();
    if (changed) {
        emit valueChanged(key);
    }
    return saved;
}

} // namespace tavril
