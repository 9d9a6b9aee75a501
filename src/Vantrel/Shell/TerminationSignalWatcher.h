#pragma once
// Turns SIGTERM and SIGINT into an orderly quit and makes sure the process ends soon after.
//
// The signal handler only marks the process as ending and writes the signal number into a pipe;
// a socket notifier reads it on the main thread, where the termination is requested. The forced
// exit runs on a thread of its own, so it still fires when the main loop has stalled or already
// returned.

#include <QObject>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace vantrel {

class TerminationSignalWatcher : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        // Stops the pairing prompters before the termination starts.
        std::function<void()> stopPairingPrompters;
        // Asks the application to quit (which runs the termination sequence).
        std::function<void()> requestTermination;
        // Ends the process at once; `_exit(0)` unless a test injects something else.
        std::function<void()> forceExit;
        std::chrono::milliseconds forcedExitDelay { 3000 };
    };

    explicit TerminationSignalWatcher(Hooks hooks, QObject *parent = nullptr);
    ~TerminationSignalWatcher() override;

    static TerminationSignalWatcher &shared();

    // Catches the signals from the very start of the process: one that comes before a watcher
    // is installed marks the process as ending (ProcessEnding), which start-up reads between
    // its steps, and waits in the pipe until install() is called, instead of ending the process
    // with its default action halfway through start-up. The forced exit is armed here, so it
    // comes `forcedExitDelay` after the signal itself, wherever start-up is then; a watcher
    // then starts no forced exit of its own.
    static void holdUntilInstalled(std::initializer_list<int> signalNumbers, std::chrono::milliseconds forcedExitDelay);

    bool hasSources() const { return !m_signals.empty(); }
    void install(int signal);
    // Forgets the sources and clears the request; the signals stay ignored afterwards.
    void stop();
    bool terminationRequested() const { return m_terminationRequested; }

private:
    void readPipe();
    void handle(int signal);

    Hooks m_hooks;
    std::vector<int> m_signals;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_terminationRequested = false;
};

} // namespace vantrel
