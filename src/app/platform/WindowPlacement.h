#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <optional>

namespace tavril {

// Some window managers put a window they map where they like rather than where it asked to be (openbox
// with a placement rule, or one that ignores the first position of a window without decorations). A floating
// window of ours that belongs at one place (the status window in the screen's corner, the panel and the
// bubble under the status item) is placed again once mapped: from each showing until the window is seen,
// exposed, where it was asked to be, a position the program did not ask for is corrected, a few times at
// most, so that a manager that insists wins rather than the two moving the window back and forth for ever.
class WindowPlacementKeeper final : public QObject {
public:
    static constexpr int maxCorrections = 3;

    // `moveTo` puts the window's top left corner at a point (the window's own move, so a widget's geometry
    // stays in step); by default the QWindow is moved.
    explicit WindowPlacementKeeper(QWindow& window, std::function<void(QPoint)> moveTo = {});

    // Where the program put the window's top left corner last; it moves the window there itself.
    void expect(QPoint topLeft);
    std::optional<QPoint> expected() const { return m_expected; }
    // Whether the window stands where it was asked to be since its last showing.
    bool isSettled() const { return m_settled; }
    // How many times the window was put back since its last showing.
    int corrections() const { return m_corrections; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();

    QPointer<QWindow> m_window;
    std::function<void(QPoint)> m_moveTo;
    std::optional<QPoint> m_expected;
    bool m_settled = false;
    int m_corrections = 0;
};

} // namespace tavril
