#include "QuickTestSupport.h"

#include "features/design/BubbleShape.h"
#include "features/panel/PanelFooterPresenter.h"
#include "features/panel/PanelState.h"
#include "features/settings/SettingsPresenter.h"
#include "models/DueLabel.h"

#include <QByteArray>
#include <QMetaEnum>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QVariant>

#include <memory>

#include <gtest/gtest.h>

namespace tavril {
namespace {

using testing::QuickTest;

// The QML files compare presenters' enum properties by name. A value QML cannot see (Qt 6.4 hides values
// that begin with a lower-case letter) reads as undefined there, and every comparison with it is silently
// false: a view would stop showing its discard question without a single warning.
class QmlEnums : public QuickTest {
protected:
    // The value of a QML expression evaluated in a file that imports the application's module; invalid when
    // the expression is undefined there.
    QVariant evaluate(const QByteArray& expression) {
        const QByteArray source =
            "import QtQml\nimport Tavrilon\nQtObject { property var value: " + expression + " }\n";
        QQmlComponent component(&host().engine());
        component.setData(source, QUrl(QStringLiteral("qrc:/inline/Enums.qml")));
        const std::unique_ptr<QObject> object(component.create());
        if (!object) {
            ADD_FAILURE() << expression.constData() << ": " << component.errorString().toStdString();
            return {};
        }
        return object->property("value");
    }
};

struct NamedValue {
    const char* qml;
    int value;
};

// The names the views use, each against the C++ value it stands for.
const NamedValue kNamedValues[] = {
    {"PanelState.HeaderMode.Normal", int(PanelState::HeaderMode::Normal)},
    {"PanelState.HeaderMode.ConfirmDiscard", int(PanelState::HeaderMode::ConfirmDiscard)},
    {"PanelState.HeaderMode.EditStart", int(PanelState::HeaderMode::EditStart)},
    {"PanelState.Mode.Main", int(PanelState::Mode::Main)},
    {"PanelState.Mode.NewTask", int(PanelState::Mode::NewTask)},
    {"PanelState.Mode.Hidden", int(PanelState::Mode::Hidden)},
    {"PanelFooterPresenter.RefreshState.None", int(PanelFooterPresenter::RefreshState::None)},
    {"PanelFooterPresenter.RefreshState.Refreshing", int(PanelFooterPresenter::RefreshState::Refreshing)},
    {"PanelFooterPresenter.RefreshState.Failed", int(PanelFooterPresenter::RefreshState::Failed)},
    {"SettingsPresenter.Pane.ClickUp", int(SettingsPresenter::Pane::ClickUp)},
    {"SettingsPresenter.Pane.Reminders", int(SettingsPresenter::Pane::Reminders)},
    {"SettingsPresenter.Pane.Messages", int(SettingsPresenter::Pane::Messages)},
    {"SettingsPresenter.Pane.General", int(SettingsPresenter::Pane::General)},
    {"DueLabel.Urgency.Overdue", int(DueLabel::Urgency::Overdue)},
    {"DueLabel.Urgency.Today", int(DueLabel::Urgency::Today)},
    {"DueLabel.Urgency.Tomorrow", int(DueLabel::Urgency::Tomorrow)},
    {"DueLabel.Urgency.ThisWeek", int(DueLabel::Urgency::ThisWeek)},
    {"DueLabel.Urgency.Later", int(DueLabel::Urgency::Later)},
    {"BubbleShape.ArrowEdge.Top", int(BubbleShape::ArrowEdge::Top)},
    {"BubbleShape.ArrowEdge.Bottom", int(BubbleShape::ArrowEdge::Bottom)},
    {"BubbleShape.ArrowEdge.Left", int(BubbleShape::ArrowEdge::Left)},
    {"BubbleShape.ArrowEdge.Right", int(BubbleShape::ArrowEdge::Right)},
};

TEST_F(QmlEnums, EachNameTheViewsUseIsItsCppValue) {
    for (const NamedValue& named : kNamedValues) {
        const QVariant value = evaluate(named.qml);
        ASSERT_TRUE(value.isValid()) << named.qml << " is undefined in QML";
        EXPECT_EQ(value.toInt(), named.value) << named.qml;
    }
}

// The types of the module that declare enums, by their QML names.
struct EnumOwner {
    const char* qmlName;
    const QMetaObject* metaObject;
};

const EnumOwner kEnumOwners[] = {
    {"PanelState", &PanelState::staticMetaObject},
    {"PanelFooterPresenter", &PanelFooterPresenter::staticMetaObject},
    {"SettingsPresenter", &SettingsPresenter::staticMetaObject},
    {"DueLabel", &DueLabelEnums::staticMetaObject},
    {"BubbleShape", &BubbleShape::staticMetaObject},
};

// A value added later, or renamed in C++ alone, reaches QML too.
TEST_F(QmlEnums, EveryValueOfTheModulesEnumsReachesQml) {
    for (const EnumOwner& owner : kEnumOwners) {
        const QMetaObject& meta = *owner.metaObject;
        ASSERT_GT(meta.enumeratorCount() - meta.enumeratorOffset(), 0) << owner.qmlName;
        for (int e = meta.enumeratorOffset(); e < meta.enumeratorCount(); ++e) {
            const QMetaEnum metaEnum = meta.enumerator(e);
            for (int k = 0; k < metaEnum.keyCount(); ++k) {
                const QByteArray qml =
                    QByteArray(owner.qmlName) + '.' + metaEnum.enumName() + '.' + metaEnum.key(k);
                const QVariant value = evaluate(qml);
                ASSERT_TRUE(value.isValid()) << qml.constData() << " is undefined in QML";
                EXPECT_EQ(value.toInt(), metaEnum.value(k)) << qml.constData();
            }
        }
    }
}

} // namespace
} // namespace tavril
