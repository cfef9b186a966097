#include "features/reminders/ReminderBubble.h"

#include "reports/DurationFormat.h"
#include "services/TimeTracker.h"

#include <algorithm>

namespace tavril {

ReminderBubble::ReminderBubble(TimeTracker& tracker, ReminderPrompt prompt, BubbleActions actions,
                               QObject* parent)
    : QObject(parent)
    , m_tracker(&tracker)
    , m_prompt(std::move(prompt))
    , m_actions(std::move(actions)) {
    connect(&tracker, &TimeTracker::nowChanged, this, &ReminderBubble::timesChanged);
    connect(&tracker, &TimeTracker::currentChanged, this, &ReminderBubble::timesChanged);
}

QString ReminderBubble::symbol() const {
    return isActive() ? QStringLiteral("stopwatch") : QStringLiteral("question-circle");
}

double ReminderBubble::elapsed() const {
    if (!m_tracker || !m_tracker->isRunning()) {
        return m_prompt.elapsed;
    }
    const TimeEntry& entry = *m_tracker->current();
    const QDateTime end = entry.end.value_or(m_tracker->now());
    return std::max(0.0, static_cast<double>(entry.start.msecsTo(end)) / 1000.0);
}

double ReminderBubble::sinceConfirmation() const {
    if (!m_tracker || !m_tracker->isRunning()) {
        return m_prompt.sinceConfirmation;
    }
    return m_tracker->sinceLastConfirmation();
}

QString ReminderBubble::elapsedText() const {
    return QStringLiteral("Llevas ") + DurationFormat::shortText(elapsed());
}

QString ReminderBubble::linkText() const {
    return QStringLiteral("Lo dejé hace ") + DurationFormat::shortText(sinceConfirmation()) +
           QStringLiteral(" · descontar");
}

QString ReminderBubble::linkHelp() {
    return QStringLiteral(
        "Para el contador en la última vez que confirmaste, sin contar el tiempo posterior.");
}

QString ReminderBubble::confirmLabel() {
    return QStringLiteral("Sí, sigo");
}

QString ReminderBubble::switchLabel() const {
    return isActive() ? QStringLiteral("Cambiar") : QStringLiteral("Elegir tarea");
}

QString ReminderBubble::dismissLabel() {
    return QStringLiteral("Ahora no");
}

QString ReminderBubble::completeHelp() {
    return QStringLiteral("Ya la terminé: parar y marcarla como completada");
}

QString ReminderBubble::stopHelp() {
    return QStringLiteral("Parar ahora");
}

void ReminderBubble::call(const std::function<void()>& action) {
    if (action) {
        // A copy: the answer usually closes the bubble, which destroys this presenter and its actions.
        const std::function<void()> run = action;
        run();
    }
}

void ReminderBubble::confirm() {
    call(m_actions.confirm);
}

void ReminderBubble::switchTask() {
    call(m_actions.switchTask);
}

void ReminderBubble::stop() {
    call(m_actions.stop);
}

void ReminderBubble::complete() {
    call(m_actions.complete);
}

void ReminderBubble::stopAtLastConfirmation() {
    call(m_actions.stopAtLastConfirmation);
}

void ReminderBubble::dismiss() {
    call(m_actions.dismiss);
}

void ReminderBubble::answerDefault() {
    if (isActive()) {
        confirm();
    } else {
        switchTask();
    }
}

} // namespace tavril
