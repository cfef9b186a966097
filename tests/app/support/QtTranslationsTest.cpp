#include "support/QtTranslations.h"

#include "QtPrinters.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QStyleOptionMenuItem>
#include <QTranslator>

#include <gtest/gtest.h>

namespace tavril {
namespace {

// Loads the application's translations for one test and takes them out again, so the other tests of this
// program keep Qt's untranslated texts.
class QtTranslationsTest : public ::testing::Test {
protected:
    void SetUp() override { loadQtTranslations(*QCoreApplication::instance()); }
    void TearDown() override {
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
};

// What a menu item draws to the right of its text: the menu fills the item's style option with it.
class MenuProbe final : public QMenu {
public:
    QString shortcutText(QAction* action) {
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        return option.text.section(QLatin1Char('\t'), 1);
    }
};

TEST_F(QtTranslationsTest, MenusNameTheCtrlKeyAsTheRestOfTheApplicationDoes) {
    struct Case {
        QKeySequence keys;
        const char* shown;
    };
    for (const Case& c : {Case{QKeySequence(Qt::CTRL | Qt::Key_Q), "Ctrl+Q"},
                          Case{QKeySequence(Qt::CTRL | Qt::Key_Comma), "Ctrl+,"},
                          Case{QKeySequence(Qt::CTRL | Qt::Key_1), "Ctrl+1"},
                          Case{QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T), "Ctrl+Alt+T"}}) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(c.keys.toString(QKeySequence::NativeText), QString::fromUtf8(c.shown));
        MenuProbe menu;
        QAction* action = menu.addAction(QStringLiteral("Salir de Tavrilon"));
        action->setShortcut(c.keys);
        EXPECT_EQ(menu.shortcutText(action), QString::fromUtf8(c.shown));
    }
}

TEST_F(QtTranslationsTest, QtsOtherTextsStayInSpanish) {
    // The key-name fix answers for "Ctrl" alone; Qt's catalogue still speaks for everything else.
    EXPECT_EQ(QCoreApplication::translate("QShortcut", "Shift"), QStringLiteral("Mayúsculas"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
}

} // namespace
} // namespace tavril
