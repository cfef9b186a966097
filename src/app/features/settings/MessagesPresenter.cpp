/*
 * Links two text editors, one message per line, to the message lists in AppSettings. Typed text is
 * kept exactly as entered, while its parsed lines go to the settings. When the settings change,
 * the text is replaced only if it no longer parses to the stored list, which keeps the two
 * directions from overwriting each other.
 */
#include "features/settings/MessagesPresenter.h"

#include "reminders/ReminderMessages.h"
#include "services/AppSettings.h"
#include "support/Blanks.h"
#include "support/TypedText.h"

namespace tavril {
QString MessagesPresenter::joinLines(const QStringList& messages) {
    return messages.join(u'\n');
}

QStringList MessagesPresenter::splitLines(const QString& text) {
    QStringList messages;
    qsizetype begin = 0;
    // The loop runs one step past the end so that the last line is taken without a closing break;
    // the size check comes first, so text[i] is not read there. "Hola\n\nAdiós" is cut at 4, 5 and
    // 11, and the empty middle piece is dropped.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !TypedText::isLineBreak(text[i])) {
            continue;
        }
        QString message = Blanks::trimmed(TypedText::oneLine(QStringView(text).mid(begin, i - begin)));
        if (!message.isEmpty()) {
            messages.append(std::move(message));
        }
        begin = i + 1;
    }
    return messages;
}

MessagesPresenter::MessagesPresenter(AppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_activeText(joinLines(settings.activeMessages()))
    , m_idleText(joinLines(settings.idleMessages())) {
    // Lists are compared, not texts: after typing "Hola" and a line break the stored list is just
    // "Hola", and rewriting the editor from it would take away the new line the user has just
    // opened.
    connect(&m_settings, &AppSettings::activeMessagesChanged, this, [this] {
        if (splitLines(m_activeText) != m_settings.activeMessages()) {
            m_activeText = joinLines(m_settings.activeMessages());
            emit activeTextChanged();
        }
    });
    connect(&m_settings, &AppSettings::idleMessagesChanged, this, [this] {
        if (splitLines(m_idleText) != m_settings.idleMessages()) {
            m_idleText = joinLines(m_settings.idleMessages());
            emit idleTextChanged();
        }
    });
}

QVariantMap MessagesPresenter::texts() const {
    return {
        {QStringLiteral("activeHeader"), QStringLiteral("Con un contador en marcha")},
        {QStringLiteral("activeFooter"),
         QStringLiteral("Un mensaje por línea. Usa {tarea} donde quieras el nombre de la tarea. Se van "
                        "alternando al azar sin repetirse.")},
        {QStringLiteral("idleHeader"), QStringLiteral("Sin contador activo")},
        {QStringLiteral("restore"), QStringLiteral("Restaurar mensajes por defecto")},
        // The two buttons read the same; a screen reader tells them apart by the list each one restores.
        {QStringLiteral("restoreActive"),
         QStringLiteral("Restaurar mensajes por defecto con un contador en marcha")},
        {QStringLiteral("restoreIdle"), QStringLiteral("Restaurar mensajes por defecto sin contador activo")},
        {QStringLiteral("activeEditor"), QStringLiteral("Mensajes con un contador en marcha")},
        {QStringLiteral("idleEditor"), QStringLiteral("Mensajes sin contador activo")},
    };
}

void MessagesPresenter::setActiveText(const QString& text) {
    if (text == m_activeText) {
        return;
    }
    // The text is stored before the settings are written, so the change handler finds it already
    // matching the new list and leaves the editor alone.
    m_activeText = text;
    emit activeTextChanged();
    const QStringList messages = splitLines(text);
    // Edits that add only empty lines leave the list equal, and nothing is written.
    if (messages != m_settings.activeMessages()) {
        m_settings.setActiveMessages(messages);
    }
}

// Follows the same order as setActiveText(), for the same reason.
void MessagesPresenter::setIdleText(const QString& text) {
    if (text == m_idleText) {
        return;
    }
    m_idleText = text;
    emit idleTextChanged();
    const QStringList messages = splitLines(text);
    if (messages != m_settings.idleMessages()) {
        m_settings.setIdleMessages(messages);
    }
}

// Writes only the settings; the editor's text is refilled by the handler connected in the
// constructor when the change is signalled.
void MessagesPresenter::restoreActive() {
    m_settings.setActiveMessages(ReminderMessages::defaultActive());
}

void MessagesPresenter::restoreIdle() {
    m_settings.setIdleMessages(ReminderMessages::defaultIdle());
}

} // namespace tavril
