#pragma once

#include <QString>

#include <exception>

namespace tavril {

// A failure whose Spanish message is what the user reads (in the panel footer, the settings or a notice).
// Asynchronous operations throw it from their coroutines; whoever starts a task without awaiting it catches.
class Error : public std::exception {
public:
    explicit Error(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text the user reads for any failure: a tavril::Error's Spanish message, another exception's own text,
// or a generic Spanish text.
QString describeError(const std::exception_ptr& error);

} // namespace tavril
