#include "support/Sound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavril {
namespace {

TEST(SoundTheme, NamesBothSoundsDifferently) {
    EXPECT_EQ(soundThemeId(AlertSound::tink), QStringLiteral("message-new-instant"));
    EXPECT_EQ(soundThemeId(AlertSound::funk), QStringLiteral("dialog-warning"));
}

struct Installed {
    QStringList programs;
    bool themeFile;
};

class ThemeSoundTest : public ::testing::Test {
protected:
    ThemeSound make(const Installed& setup) {
        QDir().mkpath(dir.path() + QStringLiteral("/sounds/freedesktop/stereo"));
        QFile file(dir.path() + QStringLiteral("/sounds/freedesktop/stereo/dialog-warning.oga"));
        if (setup.themeFile) {
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        } else {
            file.remove();
        }
        const QStringList programs = setup.programs;
        return ThemeSound(
            [programs](const QString& name) {
                return programs.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
            },
            {dir.path() + QStringLiteral("/missing"), dir.path()},
            [this](const ThemeSound::Command& command) { launched.append(command); });
    }

    QTemporaryDir dir;
    QList<ThemeSound::Command> launched;
};

TEST_F(ThemeSoundTest, PicksThePlayerThatCanPlayTheSound) {
    const QString file = dir.path() + QStringLiteral("/sounds/freedesktop/stereo/dialog-warning.oga");
    struct Case {
        const char* name;
        Installed setup;
        std::optional<ThemeSound::Command> expected;
    };
    const Case cases[] = {
        {"canberra by id",
         {{"canberra-gtk-play", "paplay"}, true},
         ThemeSound::Command{"/usr/bin/canberra-gtk-play", {"-i", "dialog-warning"}}},
        {"paplay with the theme file",
         {{"paplay", "pw-play"}, true},
         ThemeSound::Command{"/usr/bin/paplay", {file}}},
        {"pw-play with the theme file", {{"pw-play"}, true}, ThemeSound::Command{"/usr/bin/pw-play", {file}}},
        {"a player but no file", {{"paplay"}, false}, std::nullopt},
        {"no player", {{}, true}, std::nullopt},
    };
    for (const Case& c : cases) {
        ThemeSound sound = make(c.setup);
        EXPECT_EQ(sound.commandFor(AlertSound::funk), c.expected) << c.name;
    }
}

TEST_F(ThemeSoundTest, SilentWhenNothingCanPlay) {
    ThemeSound sound = make(Installed{{}, false});
    sound.play(AlertSound::tink);
    sound.play(AlertSound::funk);
    EXPECT_TRUE(launched.isEmpty());

    ThemeSound withPlayer = make(Installed{{QStringLiteral("canberra-gtk-play")}, false});
    withPlayer.play(AlertSound::tink);
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0].arguments,
              (QStringList{QStringLiteral("-i"), QStringLiteral("message-new-instant")}));
}

} // namespace
} // namespace tavril
