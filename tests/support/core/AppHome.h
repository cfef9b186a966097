#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace tavril::testing {

// A fresh home for the real program launched as a process: HOME and the folders a desktop session names
// (config, data, cache, and a runtime folder only its owner may enter), all inside one temporary folder, so
// a run reads and writes nothing of the machine's.
class AppHome {
public:
    AppHome();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // Where the program keeps its history and local tasks.
    QString dataFolder() const;
    // A file the program finds in its data folder at launch.
    bool writeData(const QString& name, const QByteArray& contents) const;
    // The system's environment with this home and its folders in place.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_dir;
};

} // namespace tavril::testing
