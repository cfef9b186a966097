#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tavril {

class AccountStore;
class AppSettings;
class ClickUpLinks;
class ClickUpSyncService;
class ConnectionChanges;
class Clock;
class Keychain;
class Scheduler;
class TaskRepository;

// What the environments pane and its editor work with. Every reference must outlive the pane and the
// connection attempts it starts, which keep running after the window closes.
struct EnvironmentServices {
    AccountStore& accounts;
    TaskRepository& repo;
    AppSettings& settings;
    ClickUpSyncService& sync;
    Keychain& keychain;
    const ClickUpLinks& links;
    const Clock& clock;
    Scheduler& scheduler;
    // The shared session the ClickUp requests go through, and ClickUp's base address.
    QNetworkAccessManager* session;
    QUrl apiBase;
    // Where an environment's changed connection, workspace, spaces or task filter is told. May be null:
    // nothing is told then.
    ConnectionChanges* connectionChanges;
    // The text on the system clipboard, none when it holds none. Empty: the application's clipboard.
    std::function<std::optional<QString>()> clipboardText;
};

} // namespace tavril
