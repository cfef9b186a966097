#pragma once

#include "features/design/WindowFade.h"
#include "platform/Compositing.h"

#include <QAnimationDriver>
#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace tavril::testing {

// While one lives, the main panel and the bubbles come and go at once, so a test sees the end states without
// waiting on the fades.
class FadesOff {
public:
    FadesOff()
        : m_was(WindowFade::isAnimated()) {
        WindowFade::setAnimated(false);
    }
    ~FadesOff() { WindowFade::setAnimated(m_was); }
    FadesOff(const FadesOff&) = delete;
    FadesOff& operator=(const FadesOff&) = delete;

private:
    bool m_was;
};

// While one lives, the program sees a desktop with or without a compositor, whatever the display says.
class CompositingAs {
public:
    explicit CompositingAs(bool running) { overrideCompositingManager(running); }
    ~CompositingAs() { overrideCompositingManager(std::nullopt); }
    CompositingAs(const CompositingAs&) = delete;
    CompositingAs& operator=(const CompositingAs&) = delete;
};

// While one lives, every Qt animation of the program (the windows' fades, QML's animations) moves only when
// the test moves it, by as many milliseconds as it says, in frames of 16 ms as the display's timer would,
// with the events that come between two frames handled (Qt starts and stops animations through them).
class ManualAnimations final : public QAnimationDriver {
public:
    ManualAnimations() { install(); }
    ~ManualAnimations() override { uninstall(); }

    void advance(int ms) {
        constexpr int frame = 16;
        QCoreApplication::processEvents();
        for (int done = 0; done < ms;) {
            const int step = std::min(frame, ms - done);
            done += step;
            // A tick while Qt has stopped its driver (nothing to animate) would start it again for nothing.
            if (isRunning()) {
                m_elapsed += step;
                advanceAnimation();
            }
            QCoreApplication::processEvents();
        }
    }
    qint64 elapsed() const override { return m_elapsed; }

protected:
    // Qt counts a driver's time from its start: it starts again whenever animations run after a rest.
    void start() override {
        m_elapsed = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_elapsed = 0;
};

} // namespace tavril::testing
