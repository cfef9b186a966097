#include "support/Sound.h"

#include <gtest/gtest.h>

namespace tavril {
namespace {

TEST(SoundTheme, NamesBothSoundsDifferently) {
    EXPECT_EQ(soundThemeId(AlertSound::tink), QStringLiteral("message-new-instant"));
    EXPECT_EQ(soundThemeId(AlertSound::funk), QStringLiteral("dialog-warning"));
}

// The tests run without a sound server; on a machine with one the sounds are really asked for.
TEST(ThemeSoundTest, PlaysThroughTheSoundThemeOrStaysSilentWithoutAudio) {
    ThemeSound sound;
    EXPECT_FALSE(sound.isOpen());
    EXPECT_FALSE(sound.lastResult().has_value());
    for (int i = 0; i < 2; ++i) {
        sound.play(AlertSound::tink);
        sound.play(AlertSound::funk);
        if (sound.isOpen()) {
            // Asked for by id: playing, or a theme without that sound; never a bad call.
            ASSERT_TRUE(sound.lastResult().has_value());
            EXPECT_NE(*sound.lastResult(), -2 /* CA_ERROR_INVALID */);
        } else {
            EXPECT_FALSE(sound.lastResult().has_value());
        }
    }
}

} // namespace
} // namespace tavril
