/*
 * Backs the general settings pane from two sources. The menu bar options are not stored here:
 * getters read AppSettings, setters write to it, and its change signals come back to the view as
 * changed(). The login toggle instead keeps its own copy of the state, read once from the
 * autostart entry, plus the last error.
 */
#include "features/settings/GeneralPresenter.h"

#include "services/AppSettings.h"

#include <algorithm>

namespace tavril {

// m_launchAtLogin is initialised from m_loginItem, so the login item must stay declared before it
// in the class.
GeneralPresenter::GeneralPresenter(AppSettings& settings, LoginItem loginItem, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_loginItem(std::move(loginItem))
    , m_launchAtLogin(m_loginItem.isEnabled()) {
    // One signal stands for all the menu bar properties, so a change made elsewhere in the
    // settings also makes the view read them again.
    for (const auto signal : {&AppSettings::showSecondsInMenuBarChanged,
                              &AppSettings::showTaskInMenuBarChanged, &AppSettings::menuBarMaxCharsChanged}) {
        connect(&m_settings, signal, this, &GeneralPresenter::changed);
    }
}

QVariantMap GeneralPresenter::texts() const {
    return {
        {QStringLiteral("login"), QStringLiteral("Abrir al iniciar sesión")},
        {QStringLiteral("menuBarHeader"), QStringLiteral("Bandeja del sistema")},
        {QStringLiteral("seconds"), QStringLiteral("Mostrar los segundos")},
        {QStringLiteral("task"), QStringLiteral("Mostrar el nombre de la tarea")},
        {QStringLiteral("shortenSymbol"), QStringLiteral("−")},
        {QStringLiteral("lengthenSymbol"), QStringLiteral("+")},
        {QStringLiteral("shorten"), QStringLiteral("Acortar la longitud máxima")},
        {QStringLiteral("lengthen"), QStringLiteral("Alargar la longitud máxima")},
        {QStringLiteral("shortcutsHeader"), QStringLiteral("Atajos de teclado")},
    };
}

void GeneralPresenter::setLaunchAtLogin(bool on) {
    if (on == m_launchAtLogin) {
        return;
    }
    m_launchAtLogin = on;
    // Success returns no error, which becomes an empty string and clears the message of an earlier
    // failure.
    m_loginError = m_loginItem.setEnabled(on).value_or(QString());
    emit loginChanged();
}

bool GeneralPresenter::showSeconds() const {
    return m_settings.showSecondsInMenuBar();
}

void GeneralPresenter::setShowSeconds(bool on) {
    m_settings.setShowSecondsInMenuBar(on);
}

bool GeneralPresenter::showTask() const {
    return m_settings.showTaskInMenuBar();
}

void GeneralPresenter::setShowTask(bool on) {
    m_settings.setShowTaskInMenuBar(on);
}

int GeneralPresenter::maxChars() const {
    return m_settings.menuBarMaxChars();
}

QString GeneralPresenter::maxCharsLabel() const {
    return QStringLiteral("Longitud máxima: %1 caracteres").arg(maxChars());
}

bool GeneralPresenter::canShorten() const {
    return maxChars() > minimumChars;
}

bool GeneralPresenter::canLengthen() const {
    return maxChars() < maximumChars;
}

void GeneralPresenter::shorten() {
    if (canShorten()) {
        // The clamp matters for values off the step grid: 9 goes to 8, not 7. A value already at
        // or below the minimum is left as it is by the check above.
        m_settings.setMenuBarMaxChars(std::clamp(maxChars() - charsStep, minimumChars, maximumChars));
    }
}

void GeneralPresenter::lengthen() {
    if (canLengthen()) {
        // Likewise at the upper end: 59 goes to 60, not 61.
        m_settings.setMenuBarMaxChars(std::clamp(maxChars() + charsStep, minimumChars, maximumChars));
    }
}

QVariantList GeneralPresenter::shortcuts() {
    const std::pair<const char*, const char*> rows[] = {
        {"Abrir el buscador de tareas", "Ctrl+Alt+T"},
        {"Nueva tarea", "Ctrl+N"},
        {"Parar contador", "Ctrl+."},
        {"Informes", "Ctrl+R"},
    };
    QVariantList list;
    for (const auto& [label, keys] : rows) {
        list.append(QVariantMap{{QStringLiteral("label"), QString::fromUtf8(label)},
                                {QStringLiteral("keys"), QString::fromUtf8(keys)}});
    }
    return list;
}

} // namespace tavril
