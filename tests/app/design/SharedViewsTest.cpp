/*
 * Loads small QML documents into a test window and checks them from C++, through item properties,
 * through the pixels of a grabbed image, or both. Each test loads its own scene first and asserts
 * that it loaded, since item lookups and input need a live window. The first tests cover the
 * badges and the footer button, the middle ones compare what QML gets from Design and Icons with
 * the C++ values. The last ones exercise the test helpers: recorded warnings, simulated typing,
 * and a load that fails.
 */
#include "QuickTestSupport.h"

#include "features/design/Design.h"
#include "features/design/Icons.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace tavril {
namespace {

using testing::clickItem;
using testing::findItem;
using testing::findItems;
using testing::grabToPng;
using testing::grabWindow;
using testing::pressKey;
using testing::QuickTest;
using testing::typeText;

// The root counts clicks in a property so that C++ can read them back. Its white background
// matters too: inkInside() takes dark pixels as drawn content. The two account badges cover both
// ways of giving data, separate properties and one account object.
const QByteArray kPieces = R"(
import QtQuick
import QtQuick.Layouts
import Tavrilon

Rectangle {
    id: root
    property int reportsClicks: 0
    width: 260
    height: 110
    color: "white"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        AccountBadge { objectName: "accountBadge"; name: "Trabajo"; colorIndex: 9 }
        AccountBadge { objectName: "accountFromObject"; account: ({ name: "Casa", colorIndex: 3 }) }
        ClientBadge { objectName: "clientBadge"; name: "Cliente Ñandú"; key: "abc" }
        FooterButton {
            objectName: "reportsButton"
            title: "Informes"
            symbol: "pie-chart"
            onClicked: root.reportsClicks++
        }
    }
}
)";

// The pixel of a window image at the centre of an item.
QColor pixelAt(const QImage& image, QQuickItem* item) {
    // Scene coordinates are logical, so they are multiplied by the image's pixel ratio. Half a
    // pixel is taken off because pixel n covers n to n + 1: at ratio 1, an item at x = 10 and 9
    // wide has its centre at 14.5, which gives pixel 14.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(qRound(centre.x() * ratio - 0.5), qRound(centre.y() * ratio - 0.5));
}

// How many pixels inside an item differ clearly from white: ink that something drew there.
int inkInside(const QImage& image, QQuickItem* item) {
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    int ink = 0;
    // Rounding outwards takes in pixels the item covers only in part; valid() then skips those
    // that fall outside the image.
    for (int y = qFloor(box.top()); y < qCeil(box.bottom()); ++y) {
        for (int x = qFloor(box.left()); x < qCeil(box.right()); ++x) {
            // The limit of 200 leaves pale backgrounds out: even black at 12% opacity over white
            // has a grey of about 224, so a badge's capsule does not count as ink.
            if (image.valid(x, y) && qGray(image.pixel(x, y)) < 200) {
                ++ink;
            }
        }
    }
    return ink;
}

using SharedViews = QuickTest;

TEST_F(SharedViews, BadgesAndFooterButtonDrawTheirColoursAndText) {
    ASSERT_TRUE(host().load(kPieces)) << host().errors().toStdString();
    const QImage image = grabWindow(window());
    ASSERT_FALSE(image.isNull());
    EXPECT_FALSE(grabToPng(window(), QStringLiteral("design-shared-pieces")).isEmpty());

    // The client dot in the key's stable colour; "abc" is pink.
    EXPECT_EQ(pixelAt(image, item(QStringLiteral("clientBadgeDot"))), Design::Named::pink);
    // Colour index 9 is the second palette colour; the badge's capsule carries it faintly behind the name.
    auto* badge = item(QStringLiteral("accountBadge"));
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->property("tint").value<QColor>(), Design::Named::purple);
    const QColor capsule = badge->property("color").value<QColor>();
    // rgb() drops the alpha, so this compares the base colour alone; the opacity is checked on the
    // next line, with a tolerance for rounding.
    EXPECT_EQ(capsule.rgb(), Design::Named::purple.rgb());
    EXPECT_NEAR(capsule.alphaF(), 0.12, 0.01);
    // Given as an object, the environment's name and colour are read from it.
    auto* fromObject = item(QStringLiteral("accountFromObject"));
    ASSERT_TRUE(fromObject);
    EXPECT_EQ(fromObject->property("name").toString(), QStringLiteral("Casa"));
    EXPECT_EQ(fromObject->property("tint").value<QColor>(), Design::Named::green);

    // Real glyphs: the texts leave ink where they stand.
    for (const char* name :
         {"accountBadgeName", "clientBadgeName", "footerButtonTitle", "footerButtonIcon"}) {
        QQuickItem* text = findItem(window(), QString::fromLatin1(name));
        ASSERT_TRUE(text) << name;
        EXPECT_GT(inkInside(image, text), 10) << name;
    }
    // Both account badges contain a text with this same object name, so the lookup by name in the
    // loop above covers just one of them.
    EXPECT_EQ(findItems(window()->contentItem(), QStringLiteral("accountBadgeName")).size(), 2);
}

TEST_F(SharedViews, FooterButtonRunsItsActionOncePerClick) {
    ASSERT_TRUE(host().load(kPieces)) << host().errors().toStdString();
    QQuickItem* button = item(QStringLiteral("reportsButton"));
    ASSERT_TRUE(button);
    // The scene sets title, not text, so this also checks that the button passes its title on.
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Informes"));

    clickItem(button);
    // Read after each click and not only at the end, so a handler that runs twice for one click
    // shows up as 2 here.
    EXPECT_EQ(host().rootItem()->property("reportsClicks").toInt(), 1);
    clickItem(button);
    EXPECT_EQ(host().rootItem()->property("reportsClicks").toInt(), 2);
}

TEST_F(SharedViews, LongNamesStayOnOneLine) {
    const QByteArray qml = R"(
import QtQuick
import Tavrilon
Column {
    width: 120
    AccountBadge { width: 120; name: "Un entorno con un nombre larguísimo que no cabe de ningún modo" }
    ClientBadge { width: 120; name: "Un cliente con un nombre larguísimo que tampoco cabe"; key: "x" }
}
)";
    ASSERT_TRUE(host().load(qml)) << host().errors().toStdString();
    for (const char* name : {"accountBadgeName", "clientBadgeName"}) {
        QQuickItem* text = item(QString::fromLatin1(name));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->property("lineCount").toInt(), 1) << name;
        // A single line could also mean that the name fitted or ran past the edge. Being truncated
        // shows that it was cut, and the check below that it ends within the 120 wide column, with
        // half a pixel to spare for rounding.
        EXPECT_TRUE(text->property("truncated").toBool()) << name;
        EXPECT_LE(text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).right(), 120.5) << name;
    }
    grabToPng(window(), QStringLiteral("design-long-names"));
}

TEST_F(SharedViews, QmlSeesTheSameDesignAndIconsAsCpp) {
    // Each property keeps the result of one QML expression, evaluated while the scene loads, so
    // C++ can read it afterwards.
    const QByteArray qml = R"(
import QtQuick
import Tavrilon
Item {
    property color clientColour: Design.color("abcdefghijklm")
    property color emptyKeyColour: Design.color("")
    property color environmentColour: Design.accountColor(8)
    property int paletteSize: Design.accountPalette.length
    property int paletteCount: Design.paletteCount
    property color lastPaletteColour: Design.accountPalette[7]
    property url stopIcon: Icons.source("stop-fill")
    property url unknownIcon: Icons.source("no.such.symbol")
    property bool hasTrash: Icons.has("trash")
}
)";
    QQuickItem* root = host().load(qml);
    ASSERT_TRUE(root) << host().errors().toStdString();
    // The expected colours are fixed values, so a change in how a key picks its colour fails here
    // even if QML and C++ still agree.
    EXPECT_EQ(root->property("clientColour").value<QColor>(), Design::Named::red);
    EXPECT_EQ(root->property("emptyKeyColour").value<QColor>(), Design::Named::teal);
    // Index 8 is one past the last palette entry, 7, and must still give a colour.
    EXPECT_EQ(root->property("environmentColour").value<QColor>(), Design::Named::blue);
    EXPECT_EQ(root->property("paletteSize").toInt(), 8);
    EXPECT_EQ(root->property("paletteCount").toInt(), 8);
    EXPECT_EQ(root->property("lastPaletteColour").value<QColor>(), Design::Named::red);
    EXPECT_EQ(root->property("stopIcon").toUrl(), Icons::url(QStringLiteral("stop-fill")));
    EXPECT_TRUE(root->property("unknownIcon").toUrl().isEmpty());
    EXPECT_TRUE(root->property("hasTrash").toBool());
}

TEST_F(SharedViews, AnImageLoadsABundledSymbolThroughItsUrl) {
    const QByteArray qml = R"(
import QtQuick
import Tavrilon
Image { objectName: "image"; source: Icons.source("gear"); sourceSize: Qt.size(32, 32) }
)";
    QQuickItem* image = host().load(qml);
    ASSERT_TRUE(image) << host().errors().toStdString();
    // An Image loads a bundled resource synchronously unless told otherwise, so its status can be
    // read right after the load.
    EXPECT_EQ(image->property("status").toInt(), 1); // Image.Ready
    EXPECT_EQ(image->width(), 32);
    // Ready only says that the source was decoded; the ink shows that the gear reached the window.
    EXPECT_GT(inkInside(grabWindow(window()), image), 10);
}

// The helpers themselves: the recorder notices QML warnings, typing and keys reach the focused field, items
// made by a Repeater are found.
TEST_F(SharedViews, RecorderCatchesWarningsOfTheView) {
    const QByteArray qml = R"(
import QtQuick
import Tavrilon
Column {
    SymbolIcon { symbol: "no.such.symbol" }
    Text { text: undefinedName.length }
}
)";
    // Neither problem stops the scene from being built: the unknown symbol and the failed binding
    // are only warned about, so the load itself must succeed.
    ASSERT_TRUE(host().load(qml)) << host().errors().toStdString();
    const QStringList warnings = qmlWarnings().take();
    ASSERT_EQ(warnings.size(), 2) << warnings.join(QLatin1Char('\n')).toStdString();
    // Matching each text exactly once shows that the two warnings are one of each kind, not the
    // same one twice.
    EXPECT_TRUE(warnings.filter(QStringLiteral("unknown symbol \"no.such.symbol\"")).size() == 1);
    EXPECT_TRUE(warnings.filter(QStringLiteral("undefinedName")).size() == 1);
}

TEST_F(SharedViews, TypingAndKeysReachTheFocusedField) {
    const QByteArray qml = R"(
import QtQuick
Column {
    property int returns: 0
    width: 200
    height: 60
    TextInput {
        objectName: "field"
        width: 200
        focus: true
        Keys.onReturnPressed: parent.returns++
    }
    Repeater {
        model: 3
        Text { objectName: "row" + index; text: "fila " + index }
    }
}
)";
    QQuickItem* root = host().load(qml);
    ASSERT_TRUE(root) << host().errors().toStdString();
    // The field has focus from its QML, so no click is needed. The word includes a non-ASCII
    // letter, and Backspace then removes the last "a", which leaves "mañan".
    typeText(window(), QStringLiteral("mañana"));
    pressKey(window(), Qt::Key_Backspace);
    pressKey(window(), Qt::Key_Return);
    EXPECT_EQ(item(QStringLiteral("field"))->property("text").toString(), QStringLiteral("mañan"));
    EXPECT_EQ(root->property("returns").toInt(), 1);
    // The Repeater names its rows row0 to row2, so this is the last of the three.
    ASSERT_TRUE(item(QStringLiteral("row2")));
    EXPECT_EQ(item(QStringLiteral("row2"))->property("text").toString(), QStringLiteral("fila 2"));
}

TEST_F(SharedViews, LoadingAModuleTypeByNameAndAFailingLoad) {
    QQuickItem* button =
        host().loadType(QStringLiteral("FooterButton"), {{QStringLiteral("title"), QStringLiteral("Ajustes")},
                                                         {QStringLiteral("symbol"), QStringLiteral("gear")}});
    ASSERT_TRUE(button) << host().errors().toStdString();
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Ajustes"));

    // The import is valid and only the type is unknown. The load must return null, name the type
    // in its errors and leave the host without a window, although the load before it succeeded.
    EXPECT_FALSE(host().load("import QtQuick\nNoSuchType {}\n"));
    EXPECT_TRUE(host().errors().contains(QStringLiteral("NoSuchType")));
    EXPECT_EQ(host().window(), nullptr);
}

} // namespace
} // namespace tavril
