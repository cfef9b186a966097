/*
 * Builds the fixed accounts, tasks, entries and colours that the status item tests share, plus a
 * hand-driven title source. Builders return plain values around one start instant, so elapsed
 * times in the tests are simple offsets from it. The source hands out whatever its inputs hold,
 * and a listener hears of an edit only when the test emits one of the two signals.
 */
#pragma once

#include "features/statusitem/StatusItemTitle.h"
#include "features/statusitem/StatusItemTitleSource.h"

#include <QColor>
#include <QTimeZone>
#include <QUuid>

#include <array>

namespace tavril::testing {

inline ClickUpAccount account(const QString& id, const QString& name, int colorIndex) {
    ClickUpAccount result;
    result.id = id;
    result.name = name;
    result.colorIndex = colorIndex;
    return result;
}

inline TaskRef clickUpTask(const QString& name, std::optional<QString> accountId) {
    TaskRef task;
    task.id = QStringLiteral("cu-1");
    task.name = name;
    task.source = TaskSource::clickup;
    task.location.spaceName = QStringLiteral("Acme");
    task.location.folderName = QStringLiteral("Web");
    task.location.listName = QStringLiteral("Sprint");
    task.accountId = std::move(accountId);
    return task;
}

inline TaskRef localTask(const QString& name) {
    TaskRef task;
    task.id = QStringLiteral("local-1");
    task.name = name;
    task.source = TaskSource::local;
    return task;
}

// One static instant in UTC, so no daylight-saving change can shift a difference; callers get a
// reference to the same object.
inline const QDateTime& t0() {
    static const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
    return start;
}

// The entry has no end, which makes it count as running. Its id is the same on each call, so two
// entries can't be told apart by id.
inline TimeEntry runningEntry(const TaskRef& task, const QDateTime& start = t0()) {
    TimeEntry entry;
    entry.id = QUuid::fromString(QStringLiteral("{8f2b8a64-4d7e-4a0e-9a51-0c6a3c1f2b11}"));
    entry.task = task;
    entry.start = start;
    entry.lastConfirmedAt = start;
    return entry;
}

// Clearly distinct colours, so a pixel check tells them apart.
inline const std::array<QColor, 8>& testPalette() {
    static const std::array<QColor, 8> palette{
        QColor(0, 122, 255), QColor(175, 82, 222), QColor(255, 149, 0), QColor(52, 199, 89),
        QColor(255, 45, 85), QColor(48, 176, 199), QColor(88, 86, 214), QColor(255, 59, 48)};
    return palette;
}

// The second modulo keeps negative indexes in range: -1 gives (-1 + 8) % 8 = 7, and 12 gives 4.
inline QColor testAccountColor(int colorIndex) {
    const int size = static_cast<int>(testPalette().size());
    return testPalette()[static_cast<std::size_t>(((colorIndex % size) + size) % size)];
}

// A title source driven by hand: the test sets the inputs and announces the change.
class FakeTitleSource final : public StatusTitleSource {
public:
    StatusTitleInputs inputs;
    // How often a presenter read the inputs: every update reads them once.
    mutable int reads = 0;

    StatusTitleInputs titleInputs() const override {
        ++reads;
        return inputs;
    }

    // Moves only the inputs' own time; a test's ManualClock stays where it was.
    void tick(int seconds = 1) {
        inputs.now = inputs.now.addSecs(seconds);
        emit titleInputsChanged();
    }
    void changed() { emit titleInputsChanged(); }
    void environmentsChangedNow() { emit environmentsChanged(); }
};

} // namespace tavril::testing
