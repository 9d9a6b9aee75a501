#include "TerminationSignalWatcher.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "Vantrel/Support/AppQuit.h"
#include "Vantrel/Support/ProcessEnding.h"
#include "VantrelKit/Logging/Logger.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace vantrel {

namespace {

// One pipe per process: a signal handler may only touch async-signal-safe state.
int signalPipe[2] = { -1, -1 };

void onSignal(int signal)
{
    const int saved = errno;
    ProcessEnding::markFromSignal(signal);
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool ensurePipe()
{
    if (signalPipe[0] >= 0)
        return true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return false;
    }
    return true;
}

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
    if (!m_hooks.forceExit)
        m_hooks.forceExit = [] {
            // Said straight to standard error: the main thread, stalled, may hold the log's lock.
            static constexpr char said[]
                = "vantrel: forced exit: the app did not end in time after the termination signal\n";
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, said, sizeof said - 1);
            ::_exit(0);
        };
    if (!m_hooks.requestTermination)
        m_hooks.requestTermination = [] { requestAppQuit(); };
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    stop();
}

TerminationSignalWatcher &TerminationSignalWatcher::shared()
{
    return SharedInstance<TerminationSignalWatcher>::get();
}

namespace {

bool catchIntoPipe(int signal)
{
    if (!ensurePipe()) {
        Logger::make(QStringLiteral("lifecycle")).error(QStringLiteral("signal pipe unavailable"));
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace

void TerminationSignalWatcher::holdUntilInstalled(
    std::initializer_list<int> signalNumbers, std::chrono::milliseconds forcedExitDelay)
{
    ProcessEnding::armForcedExit(forcedExitDelay);
    for (const int signal : signalNumbers)
        catchIntoPipe(signal);
}

void TerminationSignalWatcher::install(int signal)
{
    if (!catchIntoPipe(signal))
        return;
    if (!m_notifier) {
        m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignalWatcher::readPipe);
    }
    m_signals.push_back(signal);
}

void TerminationSignalWatcher::stop()
{
    for (const int signal : m_signals) {
        struct sigaction action = {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    m_signals.clear();
    m_notifier.reset();
    m_terminationRequested = false;
}

void TerminationSignalWatcher::readPipe()
{
    unsigned char byte = 0;
    while (::read(signalPipe[0], &byte, 1) == 1)
        handle(byte);
}

void TerminationSignalWatcher::handle(int signal)
{
    if (m_terminationRequested)
        return;
    m_terminationRequested = true;
    Logger::make(QStringLiteral("lifecycle")).info(QStringLiteral("received signal %1; terminating").arg(signal));
    if (m_hooks.stopPairingPrompters)
        m_hooks.stopPairingPrompters();
    m_hooks.requestTermination();
    // Counting since the signal came already, when it was armed at the start of the process.
    if (ProcessEnding::forcedExitArmed())
        return;
    // Not cancelled by stop(): the process must end even when the termination stalls.
    std::thread([exit = m_hooks.forceExit, delay = m_hooks.forcedExitDelay] {
        std::this_thread::sleep_for(delay);
        exit();
    }).detach();
}

} // namespace vantrel
