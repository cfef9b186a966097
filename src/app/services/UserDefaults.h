#pragma once

#include "storage/SaveMonitor.h"
#include "storage/StoredFile.h"
#include "time/Clock.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tavril {

// The user's settings: one JSON object in one file, each key holding a typed JSON value (Boolean, number,
// text, list of texts or any structured JSON). A value read with the wrong type counts as absent, so a
// hand-edited "45" under a numeric key falls back to the default instead of turning into 45 or 0.
//
// Every change rewrites the whole file atomically before it returns; a failed write is logged, reported to
// the caller and the value stays in memory, so the next successful write carries it too (and a SaveMonitor
// that watches has it written again until one lands). A file that exists
// but does not hold a JSON object is renamed aside before anything can write over it; a file that cannot be
// read at all is left alone and every write then fails.
class UserDefaults final : public QObject {
    Q_OBJECT
public:
    // `clock` names the set-aside copy of an unreadable file; it must outlive the object when given.
    explicit UserDefaults(QString filePath, const Clock* clock = nullptr, QObject* parent = nullptr);

    // $XDG_CONFIG_HOME/Tavrilon/defaults.json.
    static QString standardFilePath();

    const QString& filePath() const { return m_file.path(); }
    // What the user is told once when the file could not be used at construction: set aside ("No se
    // pudieron leer los ajustes; se ha guardado una copia en …") or, when it could not even be read or set
    // aside, kept ("…; el archivo se conserva sin cambios en …"). None when it read well or was missing.
    std::optional<QString> unreadableNotice() const;

    bool contains(const QString& key) const { return m_values.contains(key); }
    std::optional<QJsonValue> value(const QString& key) const;
    // A JSON number with no fractional part that fits 64 bits.
    std::optional<qint64> integer(const QString& key) const;
    // Any JSON number.
    std::optional<double> number(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    // A JSON array whose elements are all texts.
    std::optional<QStringList> stringList(const QString& key) const;

    // Each setter answers whether the file now holds the change. A null or undefined value removes the key;
    // a number that is not finite is refused (false, nothing changes).
    bool setValue(const QString& key, const QJsonValue& value);
    bool setInteger(const QString& key, qint64 value) { return setValue(key, QJsonValue(value)); }
    bool setNumber(const QString& key, double value);
    bool setBoolean(const QString& key, bool value) { return setValue(key, QJsonValue(value)); }
    bool setString(const QString& key, const QString& value) { return setValue(key, QJsonValue(value)); }
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);

    // Has the monitor follow the file's saves, writing every value again while one has not landed.
    void watchSaves(SaveMonitor& monitor);

signals:
    // After a key's value changed in memory (whether or not the write succeeded).
    void valueChanged(const QString& key);

private:
    void load();
    bool save();

    StoredFile m_file;
    QJsonObject m_values;
    // The file on disk may differ from m_values (a write failed), so the next call writes even without a
    // change.
    bool m_dirty = false;
    // Last: it goes before the file it watches.
    std::unique_ptr<SaveMonitor::Watch> m_saveWatch;
};

} // namespace tavril
