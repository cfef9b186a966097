#pragma once

#include <QString>

#include <optional>

struct ca_context;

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

// The desktop's sound theme, played through libcanberra (the freedesktop sound-theme library) by sound id:
// the theme the user chose, else the freedesktop one. Nothing is started per sound and nothing waits for it.
// Silent where no audio device or sound server can be opened (checked once, at the first sound) and where
// the theme has no such sound.
class ThemeSound final : public Sound {
public:
    ThemeSound();
    ~ThemeSound() override;
    ThemeSound(const ThemeSound&) = delete;
    ThemeSound& operator=(const ThemeSound&) = delete;

    void play(AlertSound sound) override;

    // Whether libcanberra could be opened for playing; false before the first sound.
    bool isOpen() const { return m_context != nullptr; }
    // libcanberra's answer to the last sound asked for (0: it is playing); none before the first.
    std::optional<int> lastResult() const { return m_lastResult; }

private:
    bool open();

    ca_context* m_context = nullptr;
    bool m_openFailed = false;
    std::optional<int> m_lastResult;
};

} // namespace tavril
