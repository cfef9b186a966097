#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace tavril {

// The signals a session or a terminal sends to end a program (SIGTERM at logout, SIGINT for Ctrl+C, SIGHUP
// when the terminal goes) end Tavrilon the way its own "Salir de Tavrilon" does, on the event loop, never in
// the middle of something: a save being written when one arrives runs to its end first.
//
// A signal handler may do almost nothing safely, so it only writes the signal's number into a pipe; the
// event loop reads the pipe and tells whoever listens. Until something listens the numbers wait in the pipe,
// so a signal that arrives during the start-up is acted on as soon as the event loop runs.
class QuitSignals final : public QObject {
    Q_OBJECT

public:
    // Makes the pipe and sets the handlers; called first thing in the process, before anything else could be
    // caught half-done. False (with a log line) when the pipe or a handler could not be set: the signals then
    // keep the system's default, which ends the process at once.
    static bool install();

    // Hears the pipe from the event loop of the calling thread; nothing is heard without install().
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

Q_SIGNALS:
    // One of the signals came (its number); several in a row may be told once.
    void received(int signal);

private:
    void drain();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tavril
