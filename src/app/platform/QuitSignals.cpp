#include "platform/QuitSignals.h"

#include "storage/FileAccess.h"

#include <QtDebug>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tavril {

namespace {

// The pipe's ends: the handler writes, the event loop reads. Set once by install() and never closed, since a
// handler may run at any moment until the process ends.
int g_readEnd = -1;
int g_writeEnd = -1;

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onQuitSignal(int signal) {
    // Only async-signal-safe calls here. A full pipe (signals far faster than the loop reads them) drops the
    // byte: what is already in the pipe asks for the same thing.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(g_writeEnd, &number, 1);
    errno = saved;
}

} // namespace

bool QuitSignals::install() {
    if (g_writeEnd >= 0) {
        return true;
    }
    int ends[2];
    // Both ends non-blocking: the handler must never wait, and the loop reads until the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning().noquote() << QStringLiteral(
                                    "Tavrilon: no se pudo preparar la salida ordenada ante señales: %1")
                                    .arg(systemReason(errno));
        return false;
    }
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Calls interrupted by the handler go on by themselves, so a save under way does not fail because of it.
    action.sa_flags = SA_RESTART;
    bool all = true;
    for (const int signal : kSignals) {
        struct sigaction previous {};
        if (signal == SIGHUP && ::sigaction(signal, nullptr, &previous) == 0 &&
            previous.sa_handler == SIG_IGN) {
            // Started through nohup: the terminal's going away is not to end the program. (A shell's
            // background job inherits SIGINT ignored too, but then Ctrl+C never reaches it: a SIGINT that
            // does come was sent on purpose.)
            continue;
        }
        if (::sigaction(signal, &action, nullptr) != 0) {
            all = false;
        }
    }
    return all;
}

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent) {
    if (g_readEnd < 0) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::drain);
}

QuitSignals::~QuitSignals() = default;

void QuitSignals::drain() {
    int last = 0;
    unsigned char numbers[64];
    for (;;) {
        const ssize_t got = ::read(g_readEnd, numbers, sizeof numbers);
        if (got > 0) {
            last = numbers[got - 1];
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    if (last != 0) {
        emit received(last);
    }
}

} // namespace tavril
