/*
 * Supplies the reminder bubble's texts and times, and turns its controls into signals. Times come
 * from the tracker while an entry runs and from the stored prompt otherwise; the tracker's signals
 * are passed on as timesChanged so that bound texts are read again.
 */
#include "features/reminders/ReminderBubble.h"

#include "reports/DurationFormat.h"
#include "services/TimeTracker.h"

#include <algorithm>

namespace tavril {

ReminderBubble::ReminderBubble(TimeTracker& tracker, ReminderPrompt prompt, QObject* parent)
    : QObject(parent)
    , m_tracker(&tracker)
    , m_prompt(std::move(prompt)) {
    connect(&tracker, &TimeTracker::nowChanged, this, &ReminderBubble::timesChanged);
    // Starting or stopping an entry switches the source of the times between tracker and prompt,
    // so the texts must be read again then too.
    connect(&tracker, &TimeTracker::currentChanged, this, &ReminderBubble::timesChanged);
}

QString ReminderBubble::symbol() const {
    return isActive() ? QStringLiteral("stopwatch") : QStringLiteral("question-circle");
}

double ReminderBubble::elapsed() const {
    // The prompt's stored value stands in when the tracker is gone or idle, so the text still has
    // a time to show.
    if (!m_tracker || !m_tracker->isRunning()) {
        return m_prompt.elapsed;
    }
    return m_tracker->elapsed();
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

// The time here is live, but whether the link exists was settled by the prompt: one made at 290 s
// shows no link, even once the tracker passes 300 s.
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

// The answers keep no state: a second call emits again, and closing the bubble is left to the
// listener.
void ReminderBubble::confirm() {
    emit confirmRequested();
}

void ReminderBubble::switchTask() {
    emit switchTaskRequested();
}

void ReminderBubble::stop() {
    emit stopRequested();
}

void ReminderBubble::complete() {
    emit completeRequested();
}

void ReminderBubble::stopAtLastConfirmation() {
    emit stopAtLastConfirmationRequested();
}

void ReminderBubble::dismiss() {
    emit dismissRequested();
}

} // namespace tavril
