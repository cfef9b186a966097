#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tavril::testing {

// Records every QML warning (binding and type errors, failed imports, qmlWarning(), console.warn) while it
// lives, so a test can fail on any of them. Installs a Qt message handler that still passes every message on
// to the previous handler, so the output stays visible. One recorder at a time.
class QmlWarningRecorder {
public:
    QmlWarningRecorder();
    ~QmlWarningRecorder();
    QmlWarningRecorder(const QmlWarningRecorder&) = delete;
    QmlWarningRecorder& operator=(const QmlWarningRecorder&) = delete;

    QStringList warnings() const;
    // The warnings so far, forgetting them: for a test that expects a warning on purpose.
    QStringList take();
    void clear();

    // Whether a message counts as a QML warning: a warning or worse from a QML or JavaScript category, or
    // one that points into a .qml file.
    static bool isQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message);

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable QMutex m_mutex;
    QStringList m_warnings;
    QtMessageHandler m_previous = nullptr;
};

} // namespace tavril::testing
