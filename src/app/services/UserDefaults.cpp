/*
 * Keeps the application's settings as one JSON object in memory and mirrors it to a file. The
 * constructor reads the file once; from then on the typed getters answer from memory alone, giving
 * nothing when a key is absent or holds another JSON type. Every setter ends in setValue or
 * remove, which change the object, rewrite the whole file and then emit valueChanged. A failed
 * write leaves the new value in memory and sets m_dirty, so the next setter call writes again even
 * if it changes nothing.
 */
#include "services/UserDefaults.h"

#include "support/AppIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>

#include <cmath>

namespace tavril {

UserDefaults::UserDefaults(QString filePath, const Clock* clock, QObject* parent)
    : QObject(parent)
    , m_file(std::move(filePath), FileRole::userData, clock) {
    load();
}

QString UserDefaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QLatin1String(kAppFolderName) + QStringLiteral("/defaults.json");
}

void UserDefaults::load() {
    // A file that exists but cannot be read is kept, and StoredFile refuses to write over it.
    const std::optional<QByteArray> bytes = m_file.read();
    if (!bytes) {
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    // Valid JSON with another root, such as an array, is rejected too, since only an object can be
    // looked up by key.
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        m_values = document.object();
        return;
    }
    // Not ours to understand, but maybe the user's to rescue: moved aside rather than overwritten.
    m_file.rejectContent();
}

std::optional<QString> UserDefaults::unreadableNotice() const {
    if (const auto& unreadable = m_file.unreadable()) {
        return unreadableFileNotice(QStringLiteral("No se pudieron leer los ajustes"), unreadable->copyPath,
                                    m_file.path());
    }
    return std::nullopt;
}

bool UserDefaults::save() {
    // The folder may not exist yet on a first save; a failure here shows up as a failed write
    // below.
    QDir().mkpath(QFileInfo(m_file.path()).absolutePath());
    m_dirty = !m_file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    return !m_dirty;
}

void UserDefaults::watchSaves(SaveMonitor& monitor) {
    // The callback writes m_values as it stands when called, so it carries changes made since an
    // earlier failed save.
    m_saveWatch = monitor.watch(m_file, UserFile::settings, [this] { save(); });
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
    // The bounds sit just inside the 64-bit range, because casting a double beyond it is
    // undefined: 2.5 fails the trunc test, 1e19 the upper bound.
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

// All or nothing: ["a", 1] gives none rather than a shortened list, while [] gives an empty list.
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

// Null and undefined mean removal. The result tells whether memory and file agree, not whether the
// value changed; a non-finite number returns false and leaves the old value alone.
bool UserDefaults::setValue(const QString& key, const QJsonValue& value) {
    if (value.isNull() || value.isUndefined()) {
        return remove(key);
    }
    if (value.isDouble() && !std::isfinite(value.toDouble())) {
        return false;
    }
    const auto it = m_values.constFind(key);
    // Worked out before the insert, which would overwrite the old value and may invalidate the
    // iterator.
    const bool changed = it == m_values.constEnd() || it.value() != value;
    if (!changed && !m_dirty) {
        return true;
    }
    m_values.insert(key, value);
    const bool saved = save();
    // Listeners hear of the change even when the save failed, as the getters already return the
    // new value; a mere retry stays silent.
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
    // Removing an absent key still writes while an earlier save is pending; otherwise it succeeds
    // without touching the file.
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
