#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tavril::testing {

// Collects every Qt log message while it lives (instead of printing them), so tests can check log lines.
// Only one may be alive at a time; the previous handler comes back when it goes.
class LogCapture {
public:
    LogCapture() {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    QString joined() const { return m_lines.join(QLatin1Char('\n')); }
    void clear() { m_lines.clear(); }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (s_current) {
            s_current->m_lines << message;
        }
    }

    static inline LogCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace tavril::testing
