#pragma once

#include "features/statusitem/StatusItemTitle.h"

#include <QObject>

namespace tavril {

// Where the status item reads its title's inputs and learns that they changed: the tracker, the display
// settings and the environments in the application, a hand-driven fake in tests.
class StatusTitleSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~StatusTitleSource() override = default;

    // The current state, read when the title is drawn.
    virtual StatusTitleInputs titleInputs() const = 0;

    // The line the tooltip adds while changes of the user's wait to be saved; empty once they are saved.
    // Whoever knows (the application's save monitor) sets it; titleInputs() hands it on.
    const QString& unsavedChanges() const { return m_unsavedChanges; }
    void setUnsavedChanges(const QString& line) {
        if (line == m_unsavedChanges) {
            return;
        }
        m_unsavedChanges = line;
        emit titleInputsChanged();
    }

signals:
    // The running entry, the tracker's clock or a display setting was assigned (also to the same value).
    void titleInputsChanged();
    // The environments or the active environment changed. A renamed or recoloured environment must be
    // redrawn even though the title key holds neither its name nor its colour.
    void environmentsChanged();

private:
    QString m_unsavedChanges;
};

class AccountStore;
class AppSettings;
class TimeTracker;

// The application's title source: the tracker's running entry and clock, the three menu-bar settings and
// the environments. The services must outlive it.
class ServicesTitleSource final : public StatusTitleSource {
    Q_OBJECT
public:
    ServicesTitleSource(const TimeTracker& tracker, const AppSettings& settings, const AccountStore& accounts,
                        QObject* parent = nullptr);

    StatusTitleInputs titleInputs() const override;

private:
    const TimeTracker& m_tracker;
    const AppSettings& m_settings;
    const AccountStore& m_accounts;
};

} // namespace tavril
