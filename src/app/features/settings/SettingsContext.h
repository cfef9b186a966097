#pragma once

#include "features/settings/LoginItem.h"
#include "time/Clock.h"
#include "time/Scheduler.h"

#include <QLocale>
#include <QUrl>

class QNetworkAccessManager;

namespace tavril {

class AccountStore;
class AppSettings;
class ClickUpLinks;
class ClickUpSyncService;
class ConnectionChanges;
class Keychain;
class TaskRepository;

// Everything the settings window's panes read and change. The composition root fills it once; every
// service referred to outlives any settings window.
struct SettingsContext {
    AppSettings& settings;
    AccountStore& accounts;
    TaskRepository& repo;
    ClickUpSyncService& sync;
    Keychain& keychain;
    const ClickUpLinks& links;
    // The application's one network access manager and ClickUp's address, for connecting an environment.
    QNetworkAccessManager* network;
    QUrl clickUpBaseUrl;
    const Clock& clock;
    Scheduler& scheduler;
    // Where the environments pane tells of a changed connection; the root owns it and connects it. Null:
    // nothing is told. "Probar recordatorio" goes out as SettingsPresenter::testReminderRequested.
    ConnectionChanges* connectionChanges = nullptr;
    // The autostart entry behind "Abrir al iniciar sesión".
    LoginItem loginItem = LoginItem::system();
    // The locale for numbers the panes write, the user's calendar's: under a C or POSIX locale it is
    // Spanish like the rest of the interface, so no pane reads "1.5 minutos" beside Spanish dates.
    QLocale locale = QLocale(QLocale::Spanish, QLocale::Spain);
};

} // namespace tavril
