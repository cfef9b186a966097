/*
 * Checks the settings panes' presenters with no window: each test drives a presenter as its
 * controls would and compares what comes out. Results are looked for in up to three places: the
 * presenter's own texts and indexes, the live settings object, and the defaults file read again
 * from disk. Label formatting, message splitting and the shortcut list are static functions, so
 * they are checked straight from tables of input and expected text. Each presenter test builds its
 * own rig, so no stored value passes from one test to the next.
 */
#include "features/settings/GeneralPresenter.h"
#include "features/settings/MessagesPresenter.h"
#include "features/settings/RemindersPresenter.h"
#include "reminders/ReminderMessages.h"
#include "services/AppSettings.h"
#include "services/UserDefaults.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavril;

namespace {

// Settings stored in a temporary defaults file, read back through a second reader where it matters.
struct SettingsRig {
    // The order of these members matters: each initialiser uses the one before it, and destruction
    // runs backwards, so the folder is removed only after the settings and defaults that use it
    // are gone.
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("defaults.json"));
    UserDefaults defaults{path};
    AppSettings settings{defaults};

    // Builds a new reader on every call, so a value found here has reached the file and not just
    // the memory of the rig's own defaults. An absent key gives an empty optional, which compares
    // unequal to any expected JSON value.
    std::optional<QJsonValue> stored(const QString& key) const { return UserDefaults(path).value(key); }
};

// Keeps the login entry inside a temporary folder, so building a general presenter does not
// involve the real session's autostart folder.
LoginItem loginItemIn(const QTemporaryDir& folder) {
    return LoginItem(folder.filePath(QStringLiteral("autostart")), QStringLiteral("/usr/bin/tavrilon"));
}

TEST(RemindersLabels, MinutesSecondsAndHours) {
    // From 60 up the value is divided into hours and loses trailing zeros: 120 gives 2, 90 gives
    // 1,5 and 75 gives 1,25. No locale is passed, so the comma is fixed.
    const std::pair<int, const char*> minutes[] = {
        {1, "1 minuto"}, {2, "2 minutos"},  {45, "45 minutos"}, {59, "59 minutos"},
        {60, "1 hora"},  {90, "1,5 horas"}, {120, "2 horas"},   {75, "1,25 horas"},
    };
    for (const auto& [value, text] : minutes) {
        EXPECT_EQ(RemindersPresenter::minuteLabel(value), QString::fromUtf8(text)) << value;
    }
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Seconds switch to minutes at 60, and here the decimal mark comes from the locale: 90 / 60 is
    // 1,5 in Spanish and 1.5 in English, while the words stay Spanish in both.
    const std::tuple<int, const QLocale*, const char*> seconds[] = {
        {30, &spanish, "30 segundos"}, {59, &spanish, "59 segundos"}, {60, &spanish, "1 minuto"},
        {90, &spanish, "1,5 minutos"}, {90, &english, "1.5 minutos"}, {180, &spanish, "3 minutos"},
        {300, &english, "5 minutos"},
    };
    for (const auto& [value, locale, text] : seconds) {
        EXPECT_EQ(RemindersPresenter::secondLabel(value, *locale), QString::fromUtf8(text)) << value;
    }
    // 24 must stay "24:00" and not wrap to "00:00", because it is the last choice for the end of
    // the day.
    for (const auto& [hour, text] : {std::pair{0, "00:00"}, {9, "09:00"}, {20, "20:00"}, {24, "24:00"}}) {
        EXPECT_EQ(RemindersPresenter::hourLabel(hour), QLatin1String(text));
    }
}

TEST(RemindersPresenterTest, ChoicesDefaultsAndWhatEachControlStores) {
    SettingsRig rig;
    // A locale that writes a decimal point: the hours keep their comma, the bubble choices follow it.
    RemindersPresenter presenter(rig.settings, QLocale(QLocale::English, QLocale::UnitedStates));
    // The later calls pass positions in these lists, not values: position 0 is "Nunca" and
    // position 10 is "1,5 horas".
    EXPECT_EQ(presenter.minuteChoices(),
              QStringList({"Nunca", "1 minuto", "2 minutos", "5 minutos", "10 minutos", "15 minutos",
                           "20 minutos", "30 minutos", "45 minutos", "1 hora", "1,5 horas", "2 horas"}));
    EXPECT_EQ(presenter.secondChoices(),
              QStringList({"Nunca", "30 segundos", "1 minuto", "1.5 minutos", "3 minutos", "5 minutos"}));
    // The start runs from 0 to 23 and the end from 1 to 24, so the same position means a different
    // hour in each list: position 0 is 00:00 for the start and 01:00 for the end.
    EXPECT_EQ(presenter.startHourChoices().first(), QStringLiteral("00:00"));
    EXPECT_EQ(presenter.startHourChoices().last(), QStringLiteral("23:00"));
    EXPECT_EQ(presenter.endHourChoices().first(), QStringLiteral("01:00"));
    EXPECT_EQ(presenter.endHourChoices().last(), QStringLiteral("24:00"));

    // The defaults: 30 minutes, idle on, 90 s, 08:00 to 20:00, weekdays only.
    EXPECT_EQ(presenter.minuteChoices().value(presenter.minuteIndex()), QStringLiteral("30 minutos"));
    EXPECT_TRUE(presenter.remindWhenIdle());
    EXPECT_EQ(presenter.secondChoices().value(presenter.secondIndex()), QStringLiteral("1.5 minutos"));
    EXPECT_TRUE(presenter.workHoursOnly());
    EXPECT_EQ(presenter.startHourChoices().value(presenter.startHourIndex()), QStringLiteral("08:00"));
    EXPECT_EQ(presenter.endHourChoices().value(presenter.endHourIndex()), QStringLiteral("20:00"));
    EXPECT_TRUE(presenter.weekdaysOnly());
    EXPECT_TRUE(presenter.footer().startsWith(QStringLiteral("El recordatorio sale como un bocadillo")));
    EXPECT_TRUE(presenter.footer().contains(QStringLiteral("delante del ordenador")));

    QSignalSpy changed(&presenter, &RemindersPresenter::changed);
    // "Nunca" is stored as 0, and the footer changes with it, since a bubble that never closes by
    // itself holds back the others.
    presenter.chooseSeconds(0);
    EXPECT_EQ(rig.stored(QStringLiteral("bubbleAutoDismissSeconds")), QJsonValue(0));
    EXPECT_EQ(presenter.footer(),
              QStringLiteral("El bocadillo se queda abierto hasta que respondas. Mientras "
                             "esté abierto no saldrá ningún otro."));
    presenter.chooseMinutes(0);
    EXPECT_EQ(rig.stored(QStringLiteral("reminderMinutes")), QJsonValue(0));
    presenter.chooseMinutes(10);
    EXPECT_EQ(rig.settings.reminderMinutes(), 90);
    // "Desde" may reach "Hasta" or pass it; nothing corrects it.
    presenter.chooseStartHour(22);
    // Position 0 of the end list is hour 1, which is why 1 is expected below and not 0.
    presenter.chooseEndHour(0);
    EXPECT_EQ(rig.settings.workStartHour(), 22);
    EXPECT_EQ(rig.settings.workEndHour(), 1);
    // Switching the hours off leaves the chosen hours stored, so they are still there when it is
    // switched on again.
    presenter.setWorkHoursOnly(false);
    EXPECT_EQ(rig.stored(QStringLiteral("workHoursOnly")), QJsonValue(false));
    EXPECT_EQ(rig.settings.workStartHour(), 22);
    // Six choices were made since the spy was attached. The check is a lower bound, so a choice
    // may announce itself more than once.
    EXPECT_GE(changed.count(), 6);

    // Out-of-range indexes are ignored; a stored value that is no choice leaves the picker empty.
    presenter.chooseMinutes(12);
    presenter.chooseSeconds(-1);
    EXPECT_EQ(rig.settings.reminderMinutes(), 90);
    // Neither value is on offer: 7 minutes is not in the list and the end hours begin at 1. Asking
    // for the index must not rewrite the setting either, so 7 is still there afterwards.
    rig.settings.setReminderMinutes(7);
    rig.settings.setWorkEndHour(0);
    EXPECT_EQ(presenter.minuteIndex(), -1);
    EXPECT_EQ(presenter.endHourIndex(), -1);
    EXPECT_EQ(rig.settings.reminderMinutes(), 7);
}

TEST(RemindersPresenterTest, TheTestButtonCallsTheActionWhateverTheInterval) {
    SettingsRig rig;
    int asked = 0;
    RemindersPresenter presenter(rig.settings);
    QObject::connect(&presenter, &RemindersPresenter::testReminderRequested, [&asked] { ++asked; });
    // An interval of 0 means no reminders are wanted, yet the test button must still ask for one.
    rig.settings.setReminderMinutes(0);
    presenter.testReminder();
    EXPECT_EQ(asked, 1);
    // With no listener connected the call has nothing to reach and must simply return.
    RemindersPresenter unwired(rig.settings);
    unwired.testReminder();
}

TEST(MessagesLines, SplittingAndJoining) {
    // Each message is trimmed, lines left empty are dropped, and invisible direction marks are
    // removed before that decision, so a line made of them alone gives no message.
    const std::pair<const char*, QStringList> cases[] = {
        {"  Uno  \n\n\t\nDos", {"Uno", "Dos"}},
        {"Uno\nDos\n", {"Uno", "Dos"}},
        {"Uno  \nDos", {"Uno", "Dos"}},
        {"", {}},
        {"\n \n", {}},
        {"\u00a0¿Sigues con {tarea}?\u2003", {"¿Sigues con {tarea}?"}},
        // Every kind of line break ends a message, a pasted carriage return among them.
        {"Uno\r\nDos", {"Uno", "Dos"}},
        {"Uno\rDos\u2028Tres\u2029Cuatro\u0085Cinco", {"Uno", "Dos", "Tres", "Cuatro", "Cinco"}},
        // A message reads in its own direction and holds no control character; a tab parts words.
        {"\u202E¿Sigues con {tarea}?\u202C", {"¿Sigues con {tarea}?"}},
        {"¿En qué\u2066 estás?\u2069\u200F", {"¿En qué estás?"}},
        {"¿Qué\ttienes?\u001b", {"¿Qué tienes?"}},
        {"\u202E\n\u200E \t", {}},
    };
    for (const auto& [text, messages] : cases) {
        EXPECT_EQ(MessagesPresenter::splitLines(QString::fromUtf8(text)), messages) << text;
    }
    // A NUL, which a C text cannot hold.
    EXPECT_EQ(MessagesPresenter::splitLines(QStringLiteral("Uno\nD") + QChar(u'\0') + QStringLiteral("os")),
              QStringList({"Uno", "Dos"}));
    // Joining puts a line feed between messages and none after the last, so an empty list gives an
    // empty text.
    EXPECT_EQ(MessagesPresenter::joinLines({"Solo uno"}), QStringLiteral("Solo uno"));
    EXPECT_EQ(MessagesPresenter::joinLines({"Uno", "Dos"}), QStringLiteral("Uno\nDos"));
    EXPECT_EQ(MessagesPresenter::joinLines({}), QString());
}

TEST(MessagesPresenterTest, EditsStoreAtOnceAndTheEditorKeepsWhatTheUserTyped) {
    SettingsRig rig;
    MessagesPresenter presenter(rig.settings);
    EXPECT_EQ(presenter.activeText(), ReminderMessages::defaultActive().join(u'\n'));

    // The stored list is the cleaned one, while the presenter goes on answering with the raw text.
    presenter.setActiveText(QStringLiteral("  Uno  \n\n\t\nDos"));
    EXPECT_EQ(rig.settings.activeMessages(), QStringList({"Uno", "Dos"}));
    EXPECT_EQ(rig.stored(QStringLiteral("activeMessages")), QJsonValue(QJsonArray({"Uno", "Dos"})));
    // A line feed typed at the end changes nothing stored and is not taken away from the editor.
    QSignalSpy stored(&rig.settings, &AppSettings::activeMessagesChanged);
    presenter.setActiveText(QStringLiteral("  Uno  \n\n\t\nDos\n"));
    EXPECT_EQ(stored.count(), 0);
    EXPECT_EQ(presenter.activeText(), QStringLiteral("  Uno  \n\n\t\nDos\n"));

    // An empty editor stores an empty list, which is a value of its own: the defaults do not come
    // back until a restore.
    presenter.setIdleText(QString());
    EXPECT_EQ(rig.settings.idleMessages(), QStringList());
    EXPECT_EQ(rig.stored(QStringLiteral("idleMessages")), QJsonValue(QJsonArray()));

    // Each restore puts back its own list only, and refills its editor.
    presenter.restoreIdle();
    EXPECT_EQ(rig.settings.idleMessages(), ReminderMessages::defaultIdle());
    EXPECT_EQ(presenter.idleText(), ReminderMessages::defaultIdle().join(u'\n'));
    EXPECT_EQ(rig.settings.activeMessages(), QStringList({"Uno", "Dos"}));
    presenter.restoreActive();
    EXPECT_EQ(rig.settings.activeMessages(), ReminderMessages::defaultActive());
    EXPECT_EQ(presenter.activeText(), ReminderMessages::defaultActive().join(u'\n'));
    EXPECT_EQ(rig.stored(QStringLiteral("activeMessages")),
              QJsonValue(QJsonArray::fromStringList(ReminderMessages::defaultActive())));
}

TEST(GeneralPresenterTest, TheStepperMovesByTwoBetweenEightAndSixty) {
    SettingsRig rig;
    QTemporaryDir folder;
    GeneralPresenter presenter(rig.settings, loginItemIn(folder));
    EXPECT_EQ(presenter.maxCharsLabel(), QStringLiteral("Longitud máxima: 22 caracteres"));
    int steps = 0;
    // From 22 down to 8 in steps of two is 14 / 2 = 7 steps. The loop ends only because the
    // presenter reports the lower bound.
    while (presenter.canShorten()) {
        presenter.shorten();
        ++steps;
    }
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(presenter.maxChars(), 8);
    // At the bound the call itself does nothing, so the limit does not depend on the button being
    // disabled.
    presenter.shorten();
    EXPECT_EQ(presenter.maxChars(), 8);
    rig.settings.setMenuBarMaxChars(22);
    steps = 0;
    // From 22 up to 60 is 38 / 2 = 19 steps.
    while (presenter.canLengthen()) {
        presenter.lengthen();
        ++steps;
    }
    EXPECT_EQ(steps, 19);
    EXPECT_EQ(rig.stored(QStringLiteral("menuBarMaxChars")), QJsonValue(60));
    EXPECT_EQ(presenter.maxCharsLabel(), QStringLiteral("Longitud máxima: 60 caracteres"));

    // Hiding the task name keeps the stored length.
    presenter.setShowTask(false);
    EXPECT_EQ(rig.stored(QStringLiteral("showTaskInMenuBar")), QJsonValue(false));
    EXPECT_EQ(rig.settings.menuBarMaxChars(), 60);
    presenter.setShowSeconds(false);
    EXPECT_EQ(rig.stored(QStringLiteral("showSecondsInMenuBar")), QJsonValue(false));
}

TEST(GeneralPresenterTest, ShortcutRowsInOrder) {
    QStringList rows;
    // Each row is a map with a label and its keys. Joining the two into one string checks the
    // texts, their pairing and their order in a single comparison.
    for (const QVariant& row : GeneralPresenter::shortcuts()) {
        rows.append(row.toMap().value("label").toString() + " = " + row.toMap().value("keys").toString());
    }
    EXPECT_EQ(rows, QStringList({"Abrir el buscador de tareas = Ctrl+Alt+T", "Nueva tarea = Ctrl+N",
                                 "Parar contador = Ctrl+.", "Informes = Ctrl+R"}));
}

} // namespace
