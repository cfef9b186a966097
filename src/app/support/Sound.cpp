#include "support/Sound.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tavril {

QString soundThemeId(AlertSound sound) {
    switch (sound) {
    case AlertSound::tink:
        return QStringLiteral("message-new-instant");
    case AlertSound::funk:
        return QStringLiteral("dialog-warning");
    }
    return {};
}

namespace {

QStringList xdgDataDirectories() {
    QStringList folders;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    folders.append(home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty()) {
        system = QStringLiteral("/usr/local/share:/usr/share");
    }
    folders.append(system.split(QLatin1Char(':'), Qt::SkipEmptyParts));
    return folders;
}

} // namespace

ThemeSound::ThemeSound()
    : ThemeSound([](const QString& name) { return QStandardPaths::findExecutable(name); },
                 xdgDataDirectories(),
                 [](const Command& command) {
                     // Detached: the sound plays on while the interface goes on; its end is not awaited.
                     QProcess::startDetached(command.program, command.arguments);
                 }) {}

ThemeSound::ThemeSound(ProgramLookup lookup, QStringList dataDirectories, Launcher launcher)
    : m_lookup(std::move(lookup))
    , m_dataDirectories(std::move(dataDirectories))
    , m_launcher(std::move(launcher)) {}

QString ThemeSound::themeFile(const QString& id) const {
    for (const QString& folder : m_dataDirectories) {
        for (const char* extension : {".oga", ".ogg", ".wav"}) {
            const QString path =
                folder + QStringLiteral("/sounds/freedesktop/stereo/") + id + QLatin1String(extension);
            if (QFileInfo(path).isFile()) {
                return path;
            }
        }
    }
    return {};
}

std::optional<ThemeSound::Command> ThemeSound::commandFor(AlertSound sound) const {
    const QString id = soundThemeId(sound);
    if (const QString canberra = m_lookup(QStringLiteral("canberra-gtk-play")); !canberra.isEmpty()) {
        return Command{canberra, {QStringLiteral("-i"), id}};
    }
    const QString file = themeFile(id);
    if (file.isEmpty()) {
        return std::nullopt;
    }
    for (const char* player : {"paplay", "pw-play"}) {
        if (const QString program = m_lookup(QLatin1String(player)); !program.isEmpty()) {
            return Command{program, {file}};
        }
    }
    return std::nullopt;
}

void ThemeSound::play(AlertSound sound) {
    if (const std::optional<Command> command = commandFor(sound)) {
        m_launcher(*command);
    }
}

} // namespace tavril
