#pragma once

#include "services/ReminderPrompt.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavril {

class TimeTracker;

// What the reminder bubble (ReminderBubbleView.qml) shows and does: the question, the running time and the
// time since the last confirmation (both live while an entry runs), which rows exist, and one answer per
// control. The rows depend only on the prompt; the times follow the tracker's ticking clock. Each answer goes
// out as a signal, for whoever showed the reminder to act on; the presenter does nothing itself.
class ReminderBubble final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the reminder presentation")

    Q_PROPERTY(bool isActive READ isActive CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY timesChanged)
    Q_PROPERTY(bool showsLink READ showsLink CONSTANT)
    Q_PROPERTY(QString linkText READ linkText NOTIFY timesChanged)
    Q_PROPERTY(QString linkHelp READ linkHelp CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    Q_PROPERTY(QString switchLabel READ switchLabel CONSTANT)
    Q_PROPERTY(QString dismissLabel READ dismissLabel CONSTANT)
    Q_PROPERTY(QString completeHelp READ completeHelp CONSTANT)
    Q_PROPERTY(QString stopHelp READ stopHelp CONSTANT)

public:
    // A stored time since the last confirmation above this many seconds offers to leave the time since out.
    static constexpr double linkAfterSeconds = 300;

    // The tracker must outlive the presenter.
    ReminderBubble(TimeTracker& tracker, ReminderPrompt prompt, QObject* parent = nullptr);

    const ReminderPrompt& prompt() const { return m_prompt; }
    bool isActive() const { return m_prompt.kind == ReminderPrompt::Kind::active; }
    QString message() const { return m_prompt.message; }
    QString symbol() const;
    // The running entry's duration up to the tracker's clock; the prompt's when nothing runs.
    double elapsed() const;
    // Since the running entry's last confirmation (or start); the prompt's when nothing runs.
    double sinceConfirmation() const;
    QString elapsedText() const;
    bool showsLink() const { return isActive() && m_prompt.sinceConfirmation > linkAfterSeconds; }
    QString linkText() const;
    static QString linkHelp();
    static QString confirmLabel();
    QString switchLabel() const;
    static QString dismissLabel();
    static QString completeHelp();
    static QString stopHelp();

    // The answers, each emitting its signal once.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void switchTask();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void complete();
    Q_INVOKABLE void stopAtLastConfirmation();
    Q_INVOKABLE void dismiss();

signals:
    void timesChanged();

    // Still on the running task.
    void confirmRequested();
    // Another task (active reminder) or pick one (idle reminder).
    void switchTaskRequested();
    // Stop the running entry now.
    void stopRequested();
    // The task is finished: stop and mark it completed.
    void completeRequested();
    // Stopped working at the last confirmation: stop the entry there, without the time since.
    void stopAtLastConfirmationRequested();
    // Not now.
    void dismissRequested();

private:
    QPointer<TimeTracker> m_tracker;
    ReminderPrompt m_prompt;
};

} // namespace tavril
