#pragma once

#include <QString>

#include <optional>

namespace tavril {

// Launching at login, as the freedesktop autostart entry "<autostart folder>/io.tavrilon.Tavrilon.desktop"
// whose Exec runs this very binary. The entry is the system's record: it counts as on when the file exists,
// reads as a desktop entry and is not marked Hidden=true (which is how desktops switch an entry off).
class LoginItem {
public:
    // `autostartDirectory` is normally $XDG_CONFIG_HOME/autostart; `executable` an absolute path.
    LoginItem(QString autostartDirectory, QString executable);
    // The user's autostart folder and the running binary, both read now.
    static LoginItem system();

    QString filePath() const;
    // Only a regular file of at most maximumEntrySize bytes is read: anything else at the path (a pipe, a
    // link to a device, a folder) counts as off.
    bool isEnabled() const;
    static constexpr qint64 maximumEntrySize = 64 * 1024;

    // Writes the entry (atomically) or removes it. None on success, else the reason in Spanish; a failure
    // leaves what was there before.
    std::optional<QString> enable();
    std::optional<QString> disable();
    std::optional<QString> setEnabled(bool on) { return on ? enable() : disable(); }

    // The entry's text for an executable at that path.
    static QByteArray desktopEntry(const QString& executable);
    // The path as one argument of an Exec line: quoted, with the characters the quoting and the string
    // value reserve escaped, so a path with blanks, quotes or dollars runs exactly that file.
    static QString execArgument(const QString& executable);

private:
    QString m_directory;
    QString m_executable;
};

} // namespace tavril
