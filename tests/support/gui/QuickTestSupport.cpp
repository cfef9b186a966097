/*
 * Loads QML into a real window, finds items in it by object name, drives them with mouse and key
 * events, and takes screenshots. Every load variant ends in create(), which clears the old view,
 * compiles, instantiates, shows the window and waits for a frame. The mouse helpers also wait for
 * a frame first, so that they aim at the current layout. These waits run the event loop, so
 * bindings, timers and queued calls proceed meanwhile. The fixture joins this with the warning
 * recorder: it destroys the view, then turns recorded warnings into a test failure.
 */
#include "QuickTestSupport.h"

#include "features/design/QmlSetup.h"

#include "core/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace tavril::testing {

namespace {

// The URL inline QML is compiled under; it only names the source in warnings.
QUrl inlineUrl() {
    // Without a test environment the system's temporary folder serves as the base.
    const TestEnvironment* environment = TestEnvironment::instance();
    const QString folder = environment ? environment->root() : QDir::tempPath();
    return QUrl::fromLocalFile(folder + QStringLiteral("/inline/InlineView.qml"));
}

// Depth-first walk that appends matches to `found`, a parent before its children. With firstOnly,
// a non-empty list ends the remaining recursion at once.
void collect(QObject* object, const QString& objectName, QList<QQuickItem*>& found, bool firstOnly) {
    if (!object || (firstOnly && !found.isEmpty())) {
        return;
    }
    auto* item = qobject_cast<QQuickItem*>(object);
    // An item can be reached both as a visual child and as a QObject child, so duplicates are
    // dropped here.
    if (item && item->objectName() == objectName && !found.contains(item)) {
        found.append(item);
        if (firstOnly) {
            return;
        }
    }
    // Delegates of views and repeaters are visual children without being QObject children, and some
    // QObject children (a Loader's item, a Popup's content) are not visual children: walk both.
    if (item) {
        for (QQuickItem* child : item->childItems()) {
            collect(child, objectName, found, firstOnly);
        }
    }
    for (QObject* child : object->children()) {
        // Skips child items whose visual parent is this item, since the loop above has already
        // walked them. Non-items and items shown under another parent are still followed.
        if (!qobject_cast<QQuickItem*>(child) || !item ||
            qobject_cast<QQuickItem*>(child)->parentItem() != item) {
            collect(child, objectName, found, firstOnly);
        }
    }
}

// Half the size in the item's own coordinates, then mapped to the scene: an unscaled 80x20 item at
// scene position (10, 5) gives (50, 15).
QPoint centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

// --- QmlHost ---

QmlHost::QmlHost() = default;

QmlHost::~QmlHost() {
    clear();
}

QQmlEngine& QmlHost::engine() {
    // Created on first use and kept when views are cleared, so context properties set before a
    // load stay visible to later ones.
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(*m_engine);
    }
    return *m_engine;
}

void QmlHost::setContextObject(const QString& name, QObject* object) {
    engine().rootContext()->setContextProperty(name, object);
}

void QmlHost::setContextProperty(const QString& name, const QVariant& value) {
    engine().rootContext()->setContextProperty(name, value);
}

QQuickItem* QmlHost::load(const QByteArray& qml, const QVariantMap& initialProperties) {
    return create(inlineUrl(), &qml, initialProperties);
}

QQuickItem* QmlHost::loadFile(const QString& pathOrUrl, const QVariantMap& initialProperties) {
    // An existing path becomes an absolute file URL; anything else is parsed as a URL, which is
    // how qrc: addresses get through.
    const QUrl url = QFileInfo::exists(pathOrUrl)
                         ? QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath())
                         : QUrl(pathOrUrl);
    return create(url, nullptr, initialProperties);
}

QQuickItem* QmlHost::loadType(const QString& typeName, const QVariantMap& initialProperties) {
    // "FooterButton" becomes a two-line document: the module import, then "FooterButton {}".
    const QByteArray qml = "import Tavrilon\n" + typeName.toUtf8() + " {}\n";
    return create(inlineUrl(), &qml, initialProperties);
}

QQuickItem* QmlHost::create(const QUrl& url, const QByteArray* data, const QVariantMap& initialProperties) {
    // The old view goes first, so a load that fails leaves no view behind rather than the previous
    // one.
    clear();
    m_errors.clear();

    QQmlComponent component(&engine());
    if (data) {
        component.setData(*data, url);
    } else {
        component.loadUrl(url, QQmlComponent::PreferSynchronous);
    }
    // Imports may still be loading even for inline source, so the event loop runs until the
    // component settles, for at most 5 seconds.
    if (!QTest::qWaitFor([&] { return !component.isLoading(); }, 5000)) {
        m_errors = QStringLiteral("The component did not finish loading.");
        return nullptr;
    }
    if (!component.isReady()) {
        m_errors = component.errorString().trimmed();
        return nullptr;
    }
    QObject* object = component.createWithInitialProperties(initialProperties, engine().rootContext());
    if (!object) {
        m_errors = component.errorString().trimmed();
        return nullptr;
    }
    m_root = object;

    if (auto* window = qobject_cast<QQuickWindow*>(object)) {
        m_window = window;
    } else if (auto* item = qobject_cast<QQuickItem*>(object)) {
        m_ownWindow = std::make_unique<QQuickWindow>();
        m_window = m_ownWindow.get();
        // This sets the visual parent only, not the QObject parent, so clear() deletes the item
        // itself.
        item->setParentItem(m_ownWindow->contentItem());
        // An item without a size of its own takes its implicit size, and the window follows the item.
        if (item->width() <= 0) {
            item->setWidth(item->implicitWidth());
            // Keeps following the implicit width, which may change after creation as text or
            // children arrive. resize() cuts this link again.
            QObject::connect(item, &QQuickItem::implicitWidthChanged, item,
                             [item] { item->setWidth(item->implicitWidth()); });
        }
        if (item->height() <= 0) {
            item->setHeight(item->implicitHeight());
            QObject::connect(item, &QQuickItem::implicitHeightChanged, item,
                             [item] { item->setHeight(item->implicitHeight()); });
        }
        QQuickWindow* window = m_window;
        const auto follow = [window, item] {
            // Rounds up so that no fraction of the item is cut off, and never goes below one
            // pixel: 120.2 by 0 gives a window of 121 by 1.
            window->resize(std::max(1, qCeil(item->width())), std::max(1, qCeil(item->height())));
        };
        QObject::connect(item, &QQuickItem::widthChanged, window, follow);
        QObject::connect(item, &QQuickItem::heightChanged, window, follow);
        follow();
    } else {
        m_errors = QStringLiteral("The root object is neither an Item nor a Window.");
        // m_root is a QPointer, so it becomes null with this deletion and nothing dangles.
        delete object;
        return nullptr;
    }

    m_window->show();
    m_window->requestActivate();
    // A window that is not exposed only sets the error text; the view stays loaded and its root
    // item is still returned.
    if (!QTest::qWaitForWindowExposed(m_window)) {
        m_errors = QStringLiteral("The window was never exposed.");
    }
    // Key events reach the focus item only in an active window; offscreen windows become active at once.
    (void)QTest::qWaitForWindowActive(m_window, 1000);
    waitForFrame(m_window);
    return rootItem();
}

QQuickItem* QmlHost::rootItem() const {
    if (auto* item = qobject_cast<QQuickItem*>(m_root.data())) {
        return item;
    }
    return m_window ? m_window->contentItem() : nullptr;
}

QQuickWindow* QmlHost::window() const {
    return m_window;
}

QObject* QmlHost::rootObject() const {
    return m_root;
}

void QmlHost::resize(const QSize& size) {
    if (auto* item = qobject_cast<QQuickItem*>(m_root.data())) {
        // Drops the links made in create(); otherwise the next implicit size change would
        // overwrite the size asked for.
        QObject::disconnect(item, &QQuickItem::implicitWidthChanged, item, nullptr);
        QObject::disconnect(item, &QQuickItem::implicitHeightChanged, item, nullptr);
        // For an item in the host's own window, the size signals resize that window too.
        item->setSize(QSizeF(size));
    } else if (m_window) {
        m_window->resize(size);
    }
    if (m_window) {
        waitForFrame(m_window);
    }
}

void QmlHost::clear() {
    if (m_root) {
        // Compared before the deletion, because both pointers become null once a root window is
        // destroyed.
        const bool rootIsWindow = m_root == m_window;
        delete m_root.data();
        if (rootIsWindow) {
            m_window = nullptr;
        }
    }
    // The host's own window goes after the item it shows.
    m_ownWindow.reset();
    m_window = nullptr;
    // Deferred deletions of the view run now, while the warning recorder still listens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// --- Finding and driving items ---

QQuickItem* findItem(QQuickItem* root, const QString& objectName) {
    QList<QQuickItem*> found;
    collect(root, objectName, found, true);
    // value(0) gives null on an empty list, where indexing would be invalid.
    return found.value(0);
}

QQuickItem* findItem(QQuickWindow* window, const QString& objectName) {
    return window ? findItem(window->contentItem(), objectName) : nullptr;
}

QList<QQuickItem*> findItems(QQuickItem* root, const QString& objectName) {
    QList<QQuickItem*> found;
    collect(root, objectName, found, false);
    return found;
}

bool waitForFrame(QQuickWindow* window, int timeoutMs) {
    if (!window || !window->isExposed()) {
        return false;
    }
    // The spy is in place before the update is requested, so the resulting swap cannot be missed.
    // One already counted ends the wait, as wait() looks only for later signals.
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    return swapped.count() > 0 || swapped.wait(timeoutMs);
}

namespace {

// Where and how visible every item under root is, in depth-first order.
QList<qreal> restState(QQuickItem* root) {
    QList<qreal> state;
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeLast();
        // Six numbers per item, so a root with two childless children yields 18. The child count
        // also reveals items that were added or removed.
        state << item->x() << item->y() << item->width() << item->height() << item->opacity()
              << static_cast<qreal>(item->childItems().size());
        pending.append(item->childItems());
    }
    return state;
}

} // namespace

bool waitForRest(QQuickItem* item, int timeoutMs) {
    if (!item || !item->window()) {
        return false;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    waitForFrame(item->window());
    QList<qreal> before = restState(item);
    while (elapsed.elapsed() < timeoutMs) {
        // Gives animations time to advance, so that two equal states mean rest and not two looks
        // at the same moment.
        QTest::qWait(20);
        waitForFrame(item->window());
        QList<qreal> now = restState(item);
        if (now == before) {
            return true;
        }
        before = std::move(now);
    }
    return false;
}

void clickItem(QQuickItem* item, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    if (!item || !item->window()) {
        // ADD_FAILURE marks the test as failed but lets it continue, hence the return.
        ADD_FAILURE() << "clickItem: no item, or the item is in no window";
        return;
    }
    waitForFrame(item->window());
    QTest::mouseClick(item->window(), button, modifiers, centreOf(item));
}

void doubleClickItem(QQuickItem* item, Qt::MouseButton button) {
    if (!item || !item->window()) {
        ADD_FAILURE() << "doubleClickItem: no item, or the item is in no window";
        return;
    }
    waitForFrame(item->window());
    // Computed once, so both clicks land on the same point even if the first one moves the item.
    const QPoint point = centreOf(item);
    QTest::mouseClick(item->window(), button, {}, point);
    QTest::mouseDClick(item->window(), button, {}, point);
}

void hoverItem(QQuickItem* item) {
    if (!item || !item->window()) {
        ADD_FAILURE() << "hoverItem: no item, or the item is in no window";
        return;
    }
    waitForFrame(item->window());
    QTest::mouseMove(item->window(), centreOf(item));
}

void typeText(QQuickWindow* window, const QString& text) {
    if (!window) {
        ADD_FAILURE() << "typeText: no window";
        return;
    }
    // One key press and release per character, carrying the character as its text (also outside Latin-1).
    for (const char32_t codePoint : text.toUcs4()) {
        const QString character = QString::fromUcs4(&codePoint, 1);
        // "a" is U+0061 and its upper case 0x41 is Qt::Key_A. "ÿ" has the upper case U+0178, above
        // 0xff, so it is sent as Key_unknown and only its text identifies it.
        const char32_t upper = QChar::toUpper(codePoint);
        // Qt's key codes for Latin-1 characters are their upper-case code points.
        const Qt::Key key = upper <= 0xff ? static_cast<Qt::Key>(upper) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, window, key, character, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window, key, character, Qt::NoModifier);
    }
}

void pressKey(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (!window) {
        ADD_FAILURE() << "pressKey: no window";
        return;
    }
    QTest::keyClick(window, key, modifiers);
}

// --- Screenshots ---

QString screenshotDir() {
    QString dir = qEnvironmentVariable("TAVRILON_SCREENSHOTS");
    // A variable that is set but empty counts as unset.
    if (dir.isEmpty()) {
        dir = QStringLiteral(TAVRILON_SCREENSHOT_DIR);
    }
    QDir().mkpath(dir);
    return dir;
}

QImage grabWindow(QQuickWindow* window) {
    if (!window) {
        return {};
    }
    waitForFrame(window);
    return window->grabWindow();
}

QString grabToPng(QQuickWindow* window, const QString& name) {
    const QImage image = grabWindow(window);
    if (image.isNull()) {
        return {};
    }
    const QString path = QDir(screenshotDir()).filePath(name + QStringLiteral(".png"));
    // The path is returned only if the file was really written.
    return image.save(path, "PNG") ? path : QString();
}

// --- Fixture ---

void expectNoQmlWarnings(QmlWarningRecorder& recorder) {
    // Taking the warnings empties the recorder, so a second check does not report the same ones
    // again.
    const QStringList warnings = recorder.take();
    EXPECT_TRUE(warnings.isEmpty()) << "QML warnings:\n" << warnings.join(QLatin1Char('\n')).toStdString();
}

void QuickTest::TearDown() {
    // Must come before the check, so that warnings raised while the view is destroyed are counted
    // too.
    m_host.clear();
    expectNoQmlWarnings(m_recorder);
}

QQuickItem* QuickTest::item(const QString& objectName) {
    // With nothing loaded the window is null, the search returns null, and this too is reported as
    // a missing item.
    QQuickItem* found = findItem(m_host.window(), objectName);
    if (!found) {
        ADD_FAILURE() << "no item named \"" << objectName.toStdString() << "\" in the view";
    }
    return found;
}

} // namespace tavril::testing
