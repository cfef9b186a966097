#include "reminders/ReminderMessagePicker.h"

#include "reminders/ReminderMessages.h"

#include <QRandomGenerator>

#include <algorithm>

namespace tavril {

ReminderMessagePicker::ReminderMessagePicker(QStringList templates, Kind kind)
    : m_templates(std::move(templates))
    , m_kind(kind) {}

QString ReminderMessagePicker::next(const std::optional<QString>& task) {
    return next(task, sourceFrom(*QRandomGenerator::global()));
}

QString ReminderMessagePicker::next(const std::optional<QString>& task, const RandomSource& random) {
    // An emptied list falls back on the built-in texts of the same kind: an idle reminder must never ask
    // about a running task that does not exist.
    const QStringList& pool = !m_templates.isEmpty() ? m_templates
                              : m_kind == Kind::idle ? ReminderMessages::defaultIdle()
                                                     : ReminderMessages::defaultActive();
    const qsizetype n = pool.size();
    // Half the list, but always leaving at least one text free: 0 for one text, 1 for two or three.
    const qsizetype window = std::min(n / 2, n - 1);

    QList<qsizetype> candidates;
    candidates.reserve(n);
    const auto windowBegin = m_recent.cend() - std::min(window, m_recent.size());
    for (qsizetype position = 0; position < n; ++position) {
        if (std::find(windowBegin, m_recent.cend(), position) == m_recent.cend()) {
            candidates.append(position);
        }
    }

    // A misbehaving source must not index out of range.
    const qsizetype drawn = std::clamp<qsizetype>(random(candidates.size()), 0, candidates.size() - 1);
    const qsizetype picked = candidates.at(drawn);

    m_recent.append(picked);
    if (m_recent.size() > historyLimit) {
        m_recent.remove(0, m_recent.size() - historyLimit);
    }
    return render(pool.at(picked), task);
}

QString ReminderMessagePicker::render(const QString& text, const std::optional<QString>& task) {
    const QString replacement = task ? u'«' + *task + u'»' : QStringLiteral("tu tarea");
    QString rendered = text;
    rendered.replace(ReminderMessages::taskPlaceholder.toString(), replacement, Qt::CaseSensitive);
    return rendered;
}

ReminderMessagePicker::RandomSource ReminderMessagePicker::sourceFrom(QRandomGenerator& generator) {
    return [&generator](qsizetype count) {
        return static_cast<qsizetype>(generator.bounded(static_cast<quint32>(count)));
    };
}

} // namespace tavril
