/*
 * Runs the settings window's navigation and makes the presenter behind the pane being shown. Every
 * move, by index, by arrow or by cycling, goes through selectIndex to setPane, which builds the
 * pane's presenter, then records the pane, then announces it. The order of allPanes is shared
 * state of a kind: it gives the sidebar's rows and must match the enum's numbering, since
 * paneIndex is the enum value itself. Presenters are children of this object and borrow the
 * services held in the context.
 */
#include "features/settings/SettingsPresenter.h"

#include "features/settings/GeneralPresenter.h"
#include "features/settings/MessagesPresenter.h"
#include "features/settings/RemindersPresenter.h"

#include <QVariantMap>

namespace tavril {

// These strings identify a pane outside the enum, in `panes` and in paneFromRawValue, so changing
// one breaks whoever kept the old text. A new pane needs a case here, in title, symbol and
// buildPane, and a place in allPanes.
QString SettingsPresenter::rawValue(Pane pane) {
    switch (pane) {
    case Pane::ClickUp:
        return QStringLiteral("clickup");
    case Pane::Reminders:
        return QStringLiteral("reminders");
    case Pane::Messages:
        return QStringLiteral("messages");
    case Pane::General:
        return QStringLiteral("general");
    }
    return {};
}

std::optional<SettingsPresenter::Pane> SettingsPresenter::paneFromRawValue(const QString& raw) {
    // Compares against rawValue for each pane rather than keeping a second table, so the two
    // directions cannot drift apart.
    for (const Pane pane : allPanes) {
        if (rawValue(pane) == raw) {
            return pane;
        }
    }
    return std::nullopt;
}

QString SettingsPresenter::title(Pane pane) {
    switch (pane) {
    case Pane::ClickUp:
        return QStringLiteral("Entornos");
    case Pane::Reminders:
        return QStringLiteral("Recordatorios");
    case Pane::Messages:
        return QStringLiteral("Mensajes");
    case Pane::General:
        return QStringLiteral("General");
    }
    return {};
}

QString SettingsPresenter::symbol(Pane pane) {
    switch (pane) {
    case Pane::ClickUp:
        return QStringLiteral("stack");
    case Pane::Reminders:
        return QStringLiteral("bell");
    case Pane::Messages:
        return QStringLiteral("chat-left-text");
    case Pane::General:
        return QStringLiteral("gear");
    }
    return {};
}

SettingsPresenter::SettingsPresenter(SettingsContext context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context)) {
    // The first pane's presenter must exist before a view reads the properties. The signals sent
    // from here reach nobody, as nothing can be connected to this object yet.
    buildPane(m_pane);
}

SettingsPresenter::~SettingsPresenter() = default;

QVariantList SettingsPresenter::panes() const {
    QVariantList list;
    for (const Pane pane : allPanes) {
        list.append(QVariantMap{{QStringLiteral("pane"), QVariant::fromValue(pane)},
                                {QStringLiteral("id"), rawValue(pane)},
                                {QStringLiteral("title"), title(pane)},
                                {QStringLiteral("symbol"), symbol(pane)}});
    }
    return list;
}

void SettingsPresenter::setPane(Pane pane) {
    // Selecting the pane already shown does not rebuild it, so its view state is kept.
    if (pane == m_pane) {
        return;
    }
    // The new pane's presenter first, so its view never binds to a stale one.
    buildPane(pane);
    m_pane = pane;
    emit paneChanged();
}

void SettingsPresenter::selectIndex(int index) {
    // The one range check for all moves by index: a row outside the sidebar changes nothing.
    if (index >= 0 && index < static_cast<int>(std::size(allPanes))) {
        setPane(allPanes[index]);
    }
}

void SettingsPresenter::selectPrevious() {
    // On the first pane this selects index 0 again, which setPane ignores.
    selectIndex(std::max(0, paneIndex() - 1));
}

void SettingsPresenter::selectNext() {
    selectIndex(std::min(static_cast<int>(std::size(allPanes)) - 1, paneIndex() + 1));
}

void SettingsPresenter::cyclePanes(int step) {
    const int count = static_cast<int>(std::size(allPanes));
    // The remainder of a negative number is negative in C++, hence the added count. With four
    // panes, step -1 from index 0 gives (-1 + 4) % 4 = 3, and step 1 from index 3 gives 0.
    selectIndex(((paneIndex() + step) % count + count) % count);
}

void SettingsPresenter::buildPane(Pane pane) {
    switch (pane) {
    case Pane::ClickUp: {
        if (m_environments) {
            // Deleted later, not at once: the old presenter outlives this call, so bindings still
            // on it can move over when the signal below tells of the new one.
            m_environments->deleteLater();
        }
        // The values are given by position, so they must keep the order in which
        // EnvironmentServices expects them.
        m_environments = new EnvironmentsPresenter(EnvironmentServices{m_context.accounts,
                                                                       m_context.repo,
                                                                       m_context.settings,
                                                                       m_context.sync,
                                                                       m_context.keychain,
                                                                       m_context.links,
                                                                       m_context.clock,
                                                                       m_context.scheduler,
                                                                       m_context.network,
                                                                       m_context.clickUpBaseUrl,
                                                                       m_context.connectionChanges,
                                                                       {}},
                                                   this);
        // The active environment is selected and its editor made before the pane's view exists: an editor
        // that appears while the view is completing is left out of its layout and drawn over the list.
        m_environments->begin();
        emit environmentsChanged();
        break;
    }
    case Pane::Reminders:
        if (m_reminders) {
            m_reminders->deleteLater();
        }
        m_reminders = new RemindersPresenter(m_context.settings, m_context.locale, this);
        // Connected anew for every presenter built; the old one's connection goes when it is
        // deleted.
        connect(m_reminders, &RemindersPresenter::testReminderRequested, this,
                &SettingsPresenter::testReminderRequested);
        emit remindersChanged();
        break;
    case Pane::Messages:
        if (m_messages) {
            m_messages->deleteLater();
        }
        m_messages = new MessagesPresenter(m_context.settings, this);
        emit messagesChanged();
        break;
    case Pane::General:
        if (m_general) {
            m_general->deleteLater();
        }
        m_general = new GeneralPresenter(m_context.settings, m_context.loginItem, this);
        emit generalChanged();
        break;
    }
}

} // namespace tavril
