#pragma once

#include "QmlWarningRecorder.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <Qt>

#include <memory>

#include <gtest/gtest.h>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace tavril::testing {

// Loads QML offscreen into a shown QQuickWindow, with the application's QML module available (import
// Tavrilon) and with context objects of the test's choosing. The root may be an Item (it is put into a
// window of its own, sized to the item) or a Window (used as it is). One view per host at a time; loading
// again replaces the previous one.
class QmlHost {
public:
    QmlHost();
    ~QmlHost();
    QmlHost(const QmlHost&) = delete;
    QmlHost& operator=(const QmlHost&) = delete;

    QQmlEngine& engine();
    // Names visible to every view this host loads afterwards (root context properties).
    void setContextObject(const QString& name, QObject* object);
    void setContextProperty(const QString& name, const QVariant& value);

    // QML source text, e.g. "import QtQuick\nimport Tavrilon\nClientBadge { name: \"Acme\" }".
    QQuickItem* load(const QByteArray& qml, const QVariantMap& initialProperties = {});
    // A .qml file (local path or URL, qrc: included).
    QQuickItem* loadFile(const QString& pathOrUrl, const QVariantMap& initialProperties = {});
    // A type of the Tavrilon module by name ("FooterButton"), with initial properties.
    QQuickItem* loadType(const QString& typeName, const QVariantMap& initialProperties = {});

    // The loaded view's root item (the window's content item for a Window root), window and root object;
    // null when nothing loaded.
    QQuickItem* rootItem() const;
    QQuickWindow* window() const;
    QObject* rootObject() const;
    // The errors of the last load that failed, one per line.
    QString errors() const { return m_errors; }

    // Resizes the window (and an Item root with it).
    void resize(const QSize& size);
    // Destroys the loaded view and its window.
    void clear();

private:
    QQuickItem* create(const QUrl& url, const QByteArray* data, const QVariantMap& initialProperties);

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_ownWindow;
    QPointer<QObject> m_root;
    QPointer<QQuickWindow> m_window;
    QString m_errors;
};

// The item with that objectName at or under root (visual children and QObject children, depth first);
// null when there is none.
QQuickItem* findItem(QQuickItem* root, const QString& objectName);
QQuickItem* findItem(QQuickWindow* window, const QString& objectName);
// Every such item, in depth-first order.
QList<QQuickItem*> findItems(QQuickItem* root, const QString& objectName);

// Waits (up to timeoutMs) until the window has rendered and swapped a new frame.
bool waitForFrame(QQuickWindow* window, int timeoutMs = 5000);

// Waits (up to timeoutMs) until the item and everything inside it stop moving and fading: two frames apart,
// every descendant has the same place, size and opacity. True when the item came to rest in time.
bool waitForRest(QQuickItem* item, int timeoutMs = 3000);

// Mouse and keyboard, sent to the item's window as real events. Positions are the item's centre.
void clickItem(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {});
void doubleClickItem(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton);
void hoverItem(QQuickItem* item);
// Key presses go to the window's focus item.
void typeText(QQuickWindow* window, const QString& text);
void pressKey(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {});

// The folder screenshots go to: $TAVRILON_SCREENSHOTS, else build/tests/screenshots; created on demand.
QString screenshotDir();
// The window's current contents, after a fresh frame.
QImage grabWindow(QQuickWindow* window);
// Saves the window to <screenshotDir>/<name>.png and returns the path; empty on failure.
QString grabToPng(QQuickWindow* window, const QString& name);

// Base fixture for QML view tests: a recorder of QML warnings and a QmlHost. TearDown destroys the view and
// fails the test when any QML warning was recorded at any point of it.
class QuickTest : public ::testing::Test {
protected:
    void TearDown() override;

    QmlHost& host() { return m_host; }
    QmlWarningRecorder& qmlWarnings() { return m_recorder; }
    QQuickWindow* window() const { return m_host.window(); }
    // The item with that objectName in the loaded view; adds a test failure and returns null if missing.
    QQuickItem* item(const QString& objectName);

private:
    QmlWarningRecorder m_recorder; // first: it outlives the host, so destruction warnings count too
    QmlHost m_host;
};

// Fails the current test (non-fatally) with every recorded warning listed.
void expectNoQmlWarnings(QmlWarningRecorder& recorder);

} // namespace tavril::testing
