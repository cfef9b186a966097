/*
 * Gives settings tests an application root and an environments presenter that need no real time,
 * keyring or ClickUp. SetUp fills the platform description, a test may then add fake replies and
 * accounts, and start() builds the root from it and the presenter over the root's services. The
 * clock, scheduler and keychain are shared with the root, so a test moves time and reads secrets
 * through the same objects. Connection changes arrive by one signal, which is counted here and
 * passed on to the root while there is one.
 */
#pragma once

#include "FakeClickUpServer.h"
#include "FakeIdleTimeSource.h"
#include "InMemoryKeychain.h"
#include "ManualClock.h"
#include "ManualScheduler.h"
#include "QuickTestSupport.h"
#include "app/AppEnvironment.h"
#include "features/settings/environments/ConnectionChanges.h"
#include "features/settings/environments/EnvironmentsPresenter.h"
#include "services/AccountStore.h"
#include "support/ClickUpLinks.h"
#include "support/Sound.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tavril::testing {

// The whole application over a manual clock and scheduler and temporary folders, ClickUp pointed at the
// fake server, and the environments pane's presenter built over its services, as the settings window does.
class SettingsEnvTest : public QuickTest {
protected:
    void SetUp() override {
        qputenv("TAVRILON_CLICKUP_API", clickUp.baseUrl().toString().toUtf8());
        platform.clock = clock;
        platform.scheduler = scheduler;
        platform.calendar = [] { return Calendar::fixed("Europe/Madrid"); };
        platform.keychain = keychain;
        platform.idleTime = std::make_shared<FakeIdleTimeSource>();
        platform.sound = std::make_shared<SilentSound>();
        platform.defaultsPath = folder.filePath(QStringLiteral("config/defaults.json"));
        platform.supportDirectory = folder.filePath(QStringLiteral("support"));
        platform.grabHotKey = false;
        // In milliseconds, and half the 10000 that connectionEnded waits, so a single stalled
        // request is aborted before that wait gives up.
        session.setTransferTimeout(5000);
        QObject::connect(&changes, &ConnectionChanges::changed, [this] {
            ++connectionChanges;
            // A change may be signalled before start() or after TearDown, when there is no root to
            // tell; it is still counted.
            if (env) {
                env->clickUpConnectionChanged();
            }
        });
    }

    void TearDown() override {
        QuickTest::TearDown();
        // The presenter stands on services the root owns, so it has to go before the root does.
        presenter.reset();
        env.reset();
        qunsetenv("TAVRILON_CLICKUP_API");
    }

    // Builds the root first, because services() dereferences env. Call it once per test: a second
    // call would replace the root while the earlier presenter still stood on it.
    AppEnvironment& start() {
        env = std::make_unique<AppEnvironment>(platform);
        presenter = std::make_unique<EnvironmentsPresenter>(services());
        return *env;
    }

    // Needs a root, so it is valid after start(). The clipboard is passed as a function that reads
    // the member at each call, so a test can change the text after the presenter exists.
    EnvironmentServices services() {
        return EnvironmentServices{
            env->accounts(),
            env->repo(),
            env->settings(),
            env->sync(),
            *platform.keychain,
            links,
            *clock,
            *scheduler,
            &session,
            clickUp.baseUrl(),
            &changes,
            [this] { return clipboard; },
        };
    }

    // ClickUp as a token owner with the given workspaces (JSON array text) sees it; every workspace has the
    // spaces "Diseño" and "Obra", and workspace 9001 one list and two tasks.
    void serveClickUp(const QByteArray& teams) {
        clickUp.route("GET", QStringLiteral("user"),
                      FakeReply::json(R"({"user":{"id":7,"username":"ana","email":"ana@example.com"}})"));
        // The argument is spliced in as raw text and must already be valid JSON: "[]" gives
        // {"teams":[]}.
        clickUp.route("GET", QStringLiteral("team"), FakeReply::json("{\"teams\":" + teams + "}"));
        // Both workspaces are routed whatever list was passed, so the same call serves oneTeam()
        // and twoTeams().
        for (const QString& team : {QStringLiteral("9001"), QStringLiteral("9002")}) {
            clickUp.route(
                "GET", QStringLiteral("team/%1/space").arg(team),
                FakeReply::json(R"({"spaces":[{"id":"s1","name":"Diseño"},{"id":"s2","name":"Obra"}]})"));
            clickUp.route("GET", QStringLiteral("team/%1/time_entries/current").arg(team),
                          FakeReply::json(R"({"data":null})"));
        }
        clickUp.route("GET", QStringLiteral("space/s1/folder"), FakeReply::json(R"({"folders":[]})"));
        clickUp.route("GET", QStringLiteral("space/s2/folder"), FakeReply::json(R"({"folders":[]})"));
        clickUp.route("GET", QStringLiteral("space/s1/list"),
                      FakeReply::json(R"({"lists":[{"id":"l1","name":"Web"}]})"));
        clickUp.route("GET", QStringLiteral("space/s2/list"), FakeReply::json(R"({"lists":[]})"));
        // t1 was updated 100 seconds after t2 (1767225600000 against 1767225500000 milliseconds),
        // which gives the two tasks a definite order by date.
        clickUp.route("GET", QStringLiteral("team/9001/task"), FakeReply::json(R"({"tasks":[
            {"id":"t1","name":"Maquetar portada","status":{"status":"abierta","type":"open"},
             "space":{"id":"s1"},"list":{"id":"l1","name":"Web"},"date_updated":"1767225600000"},
            {"id":"t2","name":"Revisar textos","status":{"status":"abierta","type":"open"},
             "space":{"id":"s1"},"list":{"id":"l1","name":"Web"},"date_updated":"1767225500000"}],
            "last_page":true})"));
        clickUp.route("GET", QStringLiteral("team/9002/task"),
                      FakeReply::json(R"({"tasks":[],"last_page":true})"));
        clickUp.route("POST", QStringLiteral("team/9001/time_entries/start"),
                      FakeReply::json(R"({"data":{"id":"e1","task":{"id":"t1","name":"Maquetar portada"},)"
                                      R"("start":"1767225600000","duration":"-1"}})"));
    }

    static QByteArray oneTeam() { return R"([{"id":"9001","name":"Acme"}])"; }
    static QByteArray twoTeams() { return R"([{"id":"9001","name":"Acme"},{"id":"9002","name":"Casa"}])"; }

    std::optional<ClickUpAccount> stored(const QString& id) const {
        return accountFor(env->accounts().accounts(), id);
    }

    // Waits for the editor's connection attempt to end.
    bool connectionEnded(EnvironmentEditorPresenter& editor) {
        // Runs the event loop while waiting, so replies can arrive. True tells that no attempt is
        // under way, not that it succeeded, and comes at once if none was begun.
        return QTest::qWaitFor([&] { return !editor.connecting(); }, 10000);
    }

    QTemporaryDir folder;
    FakeClickUpServer clickUp;
    QNetworkAccessManager session;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Built from *clock, so it must stay declared below it.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(*clock);
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    AppEnvironment::Platform platform;
    QList<QUrl> opened;
    // Addresses are recorded in opened instead of reaching a browser.
    ClickUpLinks links{[this](const QUrl& url) { opened.append(url); }, [] { return false; }};
    std::optional<QString> clipboard;
    int connectionChanges = 0;
    ConnectionChanges changes;
    // Declared after what they use, and the presenter after the root, so even plain member
    // destruction takes them down in the right order.
    std::unique_ptr<AppEnvironment> env;
    std::unique_ptr<EnvironmentsPresenter> presenter;
};

} // namespace tavril::testing
