#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QRandomGenerator;

namespace tavril {

// Chooses the next reminder text at random while keeping away from the ones shown lately, and puts the
// task's name in it. The reminder scheduler keeps one picker per kind of reminder and hands it the user's
// current texts before every choice.
class ReminderMessagePicker {
public:
    // Which reminders the picker serves; decides the built-in texts used when the user emptied the list.
    enum class Kind { active, idle };

    // Answers a uniformly chosen index in [0, count); count is at least 1. Injected so a choice can be
    // reproduced in tests.
    using RandomSource = std::function<qsizetype(qsizetype count)>;

    // How many past picks are remembered.
    static constexpr qsizetype historyLimit = 20;

    explicit ReminderMessagePicker(QStringList templates = {}, Kind kind = Kind::active);

    const QStringList& templates() const { return m_templates; }
    // The history is kept: it holds positions, and keeps counting against the same positions of the new
    // list (positions past its end exclude nothing).
    void setTemplates(QStringList templates) { m_templates = std::move(templates); }
    Kind kind() const { return m_kind; }
    // Positions of the latest picks in the list used at the time, oldest first.
    const QList<qsizetype>& recent() const { return m_recent; }

    // The next message, drawn with the system's random generator.
    QString next(const std::optional<QString>& task);
    QString next(const std::optional<QString>& task, const RandomSource& random);

    // Every "{tarea}" replaced by «name», or by "tu tarea" without a name.
    static QString render(const QString& text, const std::optional<QString>& task);

    // A random source over a Qt generator (for example a seeded one); the generator must outlive it.
    static RandomSource sourceFrom(QRandomGenerator& generator);

private:
    QStringList m_templates;
    Kind m_kind;
    QList<qsizetype> m_recent;
};

} // namespace tavril
