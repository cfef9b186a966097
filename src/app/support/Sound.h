#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavril {

// The interface's two short sounds: a reminder coming up, and a waiting reminder that is shaken because the
// user tried to do something else.
enum class AlertSound {
    tink,
    funk,
};

// The freedesktop sound-theme names that stand for them; the one place that says which is which.
QString soundThemeId(AlertSound sound);

// Plays a short sound once, without waiting for it. A sound that cannot be played plays nothing.
class Sound {
public:
    virtual ~Sound() = default;
    virtual void play(AlertSound sound) = 0;
};

// Plays nothing: for places with no audio at all.
class SilentSound final : public Sound {
public:
    void play(AlertSound) override {}
};

// The desktop's sound theme: canberra-gtk-play by sound id when it is installed, else the theme's sound file
// (found under the XDG data folders, freedesktop theme) through paplay or pw-play. Silent when neither a
// player nor a file is there; a player that fails is not noticed.
class ThemeSound final : public Sound {
public:
    // A command to run: program and arguments.
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };
    // Finds a program on the PATH; empty when absent.
    using ProgramLookup = std::function<QString(const QString& name)>;
    // Runs a command detached.
    using Launcher = std::function<void(const Command& command)>;

    ThemeSound();
    // For tests: where programs and theme folders are looked for, and what runs them.
    ThemeSound(ProgramLookup lookup, QStringList dataDirectories, Launcher launcher);

    void play(AlertSound sound) override;

    // What play() would run for the sound; none when nothing can play it.
    std::optional<Command> commandFor(AlertSound sound) const;

private:
    QString themeFile(const QString& id) const;

    ProgramLookup m_lookup;
    QStringList m_dataDirectories;
    Launcher m_launcher;
};

} // namespace tavril
