#include "QuickTestSupport.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtMath>

#include <gtest/gtest.h>

namespace tavril::testing {
namespace {

class ToastViewTest : public QuickTest {
protected:
    QQuickItem* show(const QString& text) {
        QQuickItem* root =
            host().loadType(QStringLiteral("ToastView"),
                            {{QStringLiteral("text"), text},
                             {QStringLiteral("symbol"), QStringLiteral("exclamation-triangle")}});
        EXPECT_TRUE(root) << host().errors().toStdString();
        if (root) {
            // As the bubble does: the notice gets the size it asks for.
            host().resize(QSize(qCeil(root->implicitWidth()), qCeil(root->implicitHeight())));
            waitForFrame(window());
        }
        return root;
    }
};

// A notice that names the copy of a file it set aside shows the whole path, however long the home folder's
// name: every line of it inside the notice, nothing cut off, the file name whole.
TEST_F(ToastViewTest, ANoticeThatNamesAFileShowsItsWholePath) {
    const QString path = QStringLiteral("/home/ana.maria.fernandez-de-los-santos/.config/Tavrilon/"
                                        "defaults.json.unreadable-20261218T013000");
    const QString notice =
        QStringLiteral("No se pudieron leer los ajustes; se ha guardado una copia en ") + path;
    QQuickItem* root = show(notice);
    ASSERT_TRUE(root);
    QQuickItem* text = item(QStringLiteral("toastText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), notice);
    EXPECT_FALSE(text->property("truncated").toBool());
    EXPECT_GT(text->property("lineCount").toInt(), 4);
    // All its lines stand inside the notice, which keeps its width.
    EXPECT_GE(text->height(), text->property("contentHeight").toReal());
    EXPECT_LE(text->y() + text->height() + 10, root->height() + 0.5);
    EXPECT_LE(root->width(), 300);
    EXPECT_FALSE(grabToPng(window(), QStringLiteral("toast-path")).isEmpty());
}

// Any other long notice still stops at its fourth line.
TEST_F(ToastViewTest, OtherLongNoticesStillStopAtFourLines) {
    ASSERT_TRUE(show(QString(QStringLiteral("Un aviso largo, y/o con barras, que no cabe. ")).repeated(12)));
    QQuickItem* text = item(QStringLiteral("toastText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("lineCount").toInt(), 4);
    EXPECT_TRUE(text->property("truncated").toBool());
}

} // namespace
} // namespace tavril::testing
