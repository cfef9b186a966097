/*
 * Hooks into Qt's process-wide message handler and keeps the messages that look like QML problems.
 * The handler is a plain static function, so it reaches the live recorder through a file-level
 * pointer that the constructor sets and the destructor clears. Each message is classified, stored
 * if it matches, then handed to the earlier handler. A mutex guards the stored list, since Qt may
 * log from any thread.
 */
#include "QmlWarningRecorder.h"

#include <QMutexLocker>

#include <cstdio>
#include <cstring>
#include <utility>

namespace tavril::testing {

namespace {
QmlWarningRecorder* g_recorder = nullptr;

bool startsWith(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace

QmlWarningRecorder::QmlWarningRecorder() {
    Q_ASSERT(!g_recorder);
    // Set before the handler goes in, so the first message routed here already finds its recorder.
    g_recorder = this;
    m_previous = qInstallMessageHandler(&QmlWarningRecorder::handler);
}

QmlWarningRecorder::~QmlWarningRecorder() {
    qInstallMessageHandler(m_previous);
    g_recorder = nullptr;
}

QStringList QmlWarningRecorder::warnings() const {
    QMutexLocker lock(&m_mutex);
    return m_warnings;
}

QStringList QmlWarningRecorder::take() {
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_warnings, {});
}

void QmlWarningRecorder::clear() {
    take();
}

bool QmlWarningRecorder::isQmlWarning(QtMsgType type, const QMessageLogContext& context,
                                      const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) {
        return false;
    }
    const char* category = context.category;
    if (category && (std::strcmp(category, "qml") == 0 || std::strcmp(category, "js") == 0 ||
                     startsWith(category, "qt.qml") || startsWith(category, "qt.quick"))) {
        return true;
    }
    // Messages without such a category still count when their source file or text points at QML,
    // as "View.qml:12: oops" does.
    const QString file = context.file ? QString::fromUtf8(context.file) : QString();
    return file.endsWith(QLatin1String(".qml")) || message.contains(QLatin1String(".qml:")) ||
           message.contains(QLatin1String(".qml\"")) || message.startsWith(QLatin1String("QQmlComponent")) ||
           message.startsWith(QLatin1String("QQmlApplicationEngine"));
}

void QmlWarningRecorder::handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QmlWarningRecorder* recorder = g_recorder;
    if (recorder) {
        if (isQmlWarning(type, context, message)) {
            QString line = message;
            if (context.file && !message.contains(QString::fromUtf8(context.file))) {
                line = QStringLiteral("%1:%2: %3")
                           .arg(QString::fromUtf8(context.file))
                           .arg(context.line)
                           .arg(message);
            }
            QMutexLocker lock(&recorder->m_mutex);
            recorder->m_warnings.append(line);
        }
        // The mutex was released with the block above, so the previous handler runs without it.
        if (recorder->m_previous) {
            recorder->m_previous(type, context, message);
            return;
        }
    }
    // No earlier handler: what Qt's default one would print.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace tavril::testing
