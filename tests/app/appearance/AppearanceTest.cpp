#include "Appearance.h"
#include "../tracker/TrackerTestSupport.h"
#include "FakeIdleTimeSource.h"
#include "InMemoryKeychain.h"
#include "ManualScheduler.h"
#include "QuickTestSupport.h"
#include "app/AppEnvironment.h"
#include "app/WindowManager.h"
#include "features/design/Design.h"
#include "features/panel/MenuPanelController.h"
#include "features/reminders/ReminderPresentation.h"
#include "features/statusitem/StatusItemActions.h"
#include "storage/JSONEntryStore.h"
#include "support/Sound.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;
using namespace tavril;
using namespace tavril::testing;

namespace {

struct Scheme {
    const char* name;
    QPalette (*palette)();
};

TaskRef localTask(const QString& id, const QString& name, const QString& client) {
    TaskRef task;
    task.id = id;
    task.name = name;
    task.source = TaskSource::local;
    task.location.folderId = QStringLiteral("f-") + client;
    task.location.folderName = client;
    return task;
}

TimeEntry entry(const TaskRef& task, const QDateTime& start, std::optional<QDateTime> end) {
    TimeEntry made;
    made.id = QUuid::createUuid();
    made.task = task;
    made.start = start;
    made.end = end;
    return made;
}

// The popup around an item: the child of the window's overlay that holds it.
QQuickItem* sheetOf(QQuickItem* item) {
    while (item && item->parentItem() && !item->parentItem()->inherits("QQuickOverlay")) {
        item = item->parentItem();
    }
    return item;
}

// Every window of the program, as a user on a light or a dark desktop sees it: the whole program over a
// manual clock, local tasks, a week of entries and a running timer.
class AppearanceTest : public ::testing::TestWithParam<Scheme> {
protected:
    void SetUp() override {
        m_previous = QGuiApplication::palette();
        QGuiApplication::setPalette(GetParam().palette());
        tavril::DesignStyle::setHelpDelay(0);

        const QString support = m_folder.filePath(QStringLiteral("support"));
        QDir().mkpath(support);
        const QList<TaskRef> tasks{
            localTask(QStringLiteral("web"), QStringLiteral("Rediseño de la web"), QStringLiteral("Acme")),
            localTask(QStringLiteral("logo"), QStringLiteral("Logotipo nuevo"),
                      QStringLiteral("Beta Estudio")),
            localTask(QStringLiteral("notas"), QStringLiteral("Notas de la semana"),
                      QStringLiteral("Interno"))};
        QJsonArray list;
        for (const TaskRef& task : tasks) {
            list.append(task.toJson());
        }
        QFile file(support + QStringLiteral("/local-tasks.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(list).toJson());
        file.close();

        m_clock->set(madrid(2026, 3, 4, 16, 20));
        {
            JSONEntryStore store(support + QStringLiteral("/entries.json"), *m_clock);
            store.upsert(entry(tasks[0], madrid(2026, 3, 2, 9, 0), madrid(2026, 3, 2, 11, 30)));
            store.upsert(entry(tasks[1], madrid(2026, 3, 2, 12, 0), madrid(2026, 3, 2, 13, 45)));
            store.upsert(entry(tasks[2], madrid(2026, 3, 3, 15, 0), madrid(2026, 3, 3, 17, 0)));
            store.upsert(entry(tasks[0], madrid(2026, 3, 4, 16, 8), std::nullopt));
        }

        m_platform.clock = m_clock;
        m_platform.scheduler = m_scheduler;
        m_platform.calendar = &madridCalendar;
        m_platform.keychain = std::make_shared<InMemoryKeychain>();
        m_platform.idleTime = std::make_shared<FakeIdleTimeSource>();
        m_platform.sound = std::make_shared<SilentSound>();
        m_platform.defaultsPath = m_folder.filePath(QStringLiteral("config/defaults.json"));
        m_platform.supportDirectory = support;
        m_platform.grabHotKey = false;
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QGuiApplication::setPalette(m_previous);
        tavril::DesignStyle::setHelpDelay(600);
    }

    // Shows the window's next frame, saves it under the scheme's name and checks every text on it against
    // what stands behind it.
    void look(QQuickWindow* window, const QString& name, QQuickItem* part = nullptr) {
        ASSERT_TRUE(window) << name.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << name.toStdString();
        window->requestActivate();
        if (QQuickItem* content = window->contentItem()) {
            waitForRest(content);
        }
        const QImage picture = grabWindow(window);
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        grabToPng(window, QStringLiteral("appearance-%1-%2").arg(name, QLatin1String(GetParam().name)));

        const QList<DrawnText> texts = drawnTexts(window, picture, part);
        EXPECT_FALSE(texts.isEmpty()) << name.toStdString();
        for (const DrawnText& text : texts) {
            EXPECT_GE(text.contrast, 4.5)
                << name.toStdString() << ": \"" << text.text.toStdString() << "\" in "
                << text.color.name().toStdString() << " on " << text.background.name().toStdString();
        }
        // Symbols are graphics: 3:1 is what they need to be made out.
        for (const DrawnSymbol& symbol : drawnSymbols(window, picture, part)) {
            EXPECT_GE(symbol.contrast, 3.0)
                << name.toStdString() << ": the symbol " << symbol.name.toStdString() << " on "
                << symbol.background.name().toStdString();
        }
    }

    QPalette m_previous;
    QTemporaryDir m_folder;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> m_scheduler = std::make_shared<ManualScheduler>(*m_clock);
    AppEnvironment::Platform m_platform;
};

TEST_P(AppearanceTest, EveryWindowKeepsItsTextReadable) {
    AppEnvironment env(m_platform);
    m_scheduler->runPosted();
    ASSERT_TRUE(env.tracker().isRunning());

    env.reopen();
    m_scheduler->runPosted();
    look(env.statusActions().mainPanel().window(), QStringLiteral("panel"));
    env.statusActions().mainPanel().close();

    QQuickView* reports = env.windows().showReports();
    m_scheduler->runPosted();
    look(reports, QStringLiteral("reports"));

    QQuickItem* add = findItem(reports, QStringLiteral("addEntry"));
    ASSERT_TRUE(add);
    clickItem(add);
    m_scheduler->runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(reports, QStringLiteral("editorSave")) != nullptr; }));
    look(reports, QStringLiteral("reports-editor"), sheetOf(findItem(reports, QStringLiteral("editorSave"))));
    reports->close();

    QQuickView* settings = env.windows().showSettings();
    m_scheduler->runPosted();
    look(settings, QStringLiteral("settings"));
    settings->close();

    env.testReminder();
    m_scheduler->runPosted();
    ASSERT_TRUE(env.bubbles().isReminderUp());
    QQuickWindow* bubble = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (quick && quick->isVisible() && findItem(quick, QStringLiteral("reminderMessage"))) {
            bubble = quick;
        }
    }
    look(bubble, QStringLiteral("bubble"));
}

// A field's placeholder says what the field is for: it reads at 4.5:1 as any text does, on a light and on
// a dark desktop, whatever shade (or none) the desktop hands over for it.
class PlaceholderTest : public AppearanceTest {};

TEST_P(PlaceholderTest, PlaceholdersReadLikeAnyText) {
    AppEnvironment env(m_platform);
    m_scheduler->runPosted();
    const auto placeholder = [](QQuickWindow* window, const QString& text) {
        const QList<DrawnText> texts = drawnTexts(window, grabWindow(window));
        const auto found = std::find_if(texts.cbegin(), texts.cend(),
                                        [&](const DrawnText& drawn) { return drawn.text == text; });
        return found == texts.cend() ? std::optional<DrawnText>() : std::optional<DrawnText>(*found);
    };

    env.statusActions().showMain(true);
    m_scheduler->runPosted();
    QQuickWindow* panel = env.statusActions().mainPanel().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    look(panel, QStringLiteral("new-task"));
    const std::optional<DrawnText> name = placeholder(panel, QStringLiteral("Nombre de la tarea"));
    ASSERT_TRUE(name);
    EXPECT_GE(name->contrast, 4.5) << name->color.name().toStdString() << " on "
                                   << name->background.name().toStdString();
    env.statusActions().mainPanel().close();

    QQuickView* reports = env.windows().showReports();
    m_scheduler->runPosted();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(reports));
    QQuickItem* add = findItem(reports, QStringLiteral("addEntry"));
    ASSERT_TRUE(add);
    clickItem(add);
    m_scheduler->runPosted();
    ASSERT_TRUE(QTest::qWaitFor([&] { return findItem(reports, QStringLiteral("editorSave")) != nullptr; }));
    waitForRest(reports->contentItem());
    const std::optional<DrawnText> note = placeholder(reports, QStringLiteral("Opcional"));
    ASSERT_TRUE(note);
    EXPECT_GE(note->contrast, 4.5) << note->color.name().toStdString() << " on "
                                   << note->background.name().toStdString();
    reports->close();
}

INSTANTIATE_TEST_SUITE_P(Schemes, AppearanceTest,
                         ::testing::Values(Scheme{"light", &lightPalette}, Scheme{"dark", &darkPalette}),
                         [](const auto& info) { return std::string(info.param.name); });

// Desktops that hand over no placeholder shade leave Qt's own, black at half strength.
QPalette darkWithoutPlaceholder() {
    QPalette palette = darkPalette();
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    return palette;
}

INSTANTIATE_TEST_SUITE_P(Schemes, PlaceholderTest,
                         ::testing::Values(Scheme{"light", &lightPalette}, Scheme{"dark", &darkPalette},
                                           Scheme{"dark_without_placeholder", &darkWithoutPlaceholder}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
