#include "Vantrel/Platform/QtProcessRunner.h"

#include "Vantrel/Platform/ProcessWaker.h"
#include "VantrelKit/Async/NextSignal.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>

#include <QCoro/QCoroProcess>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Appends what fits under the cap; the pipe is always drained so the child never stalls.
void drain(QProcess &process, QProcess::ProcessChannel channel, QByteArray &sink, qint64 cap, bool &truncated)
{
    process.setReadChannel(channel);
    const QByteArray chunk = process.readAll();
    const qint64 room = cap - sink.size();
    if (room >= chunk.size()) {
        sink.append(chunk);
    } else {
        if (room > 0)
            sink.append(chunk.left(room));
        truncated = true;
    }
}

void signalGroup(QProcess &process, int signal)
{
    const qint64 pid = process.processId();
    if (pid <= 0)
        return;
    // The group first (the child leads its own); the child alone if the group is gone.
    if (::kill(-pid_t(pid), signal) != 0)
        ::kill(pid_t(pid), signal);
}

bool isRunning(const QProcess &process)
{
    return process.state() != QProcess::NotRunning;
}

} // namespace

QCoro::Task<ProcessOutcome> QtProcessRunner::run(ProcessSpec spec)
{
    ProcessOutcome outcome;
    QElapsedTimer clock;
    clock.start();

    QProcess process;
    process.setProgram(spec.program);
    process.setArguments(spec.arguments);
    process.setProcessEnvironment(spec.environment);
    if (spec.workingDirectory)
        process.setWorkingDirectory(*spec.workingDirectory);
    if (!spec.standardInput)
        process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(spec.mergeOutput ? QProcess::MergedChannels : QProcess::SeparateChannels);
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, endsWithApp = spec.endsWithApp] {
        ::setpgid(0, 0);
        if (endsWithApp) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The app may have ended before that took hold.
            if (::getppid() != parent)
                ::_exit(127);
        }
        // An ignored signal survives exec: once the app has stopped watching SIGTERM/SIGINT it
        // ignores them, and a child started then would otherwise be deaf to both.
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        ::sigaction(SIGTERM, &standard, nullptr);
        ::sigaction(SIGINT, &standard, nullptr);
    });

    const qint64 cap = std::max<qint64>(0, spec.outputCap);
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        drain(process, QProcess::StandardOutput, outcome.standardOutput, cap, outcome.standardOutputTruncated);
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
        [&] { drain(process, QProcess::StandardError, outcome.standardError, cap, outcome.standardErrorTruncated); });

    const std::optional<std::chrono::milliseconds> limit
        = spec.timeout ? std::optional(std::max(*spec.timeout, std::chrono::milliseconds(1))) : std::nullopt;
    const auto left
        = [&] { return std::max(*limit - std::chrono::milliseconds(clock.elapsed()), std::chrono::milliseconds(1)); };
    ProcessWaker waker(process);
    process.start(spec.standardInput ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    while (process.state() == QProcess::Starting && (!limit || clock.elapsed() < limit->count())) {
        if (limit)
            waker.armLimit(left());
        co_await QueuedSignal(&waker, &ProcessWaker::changed);
    }
    if (process.state() != QProcess::Running && process.error() == QProcess::FailedToStart) {
        outcome.status = ProcessOutcome::Status::failedToStart;
        outcome.errorString = process.errorString();
        outcome.elapsed = std::chrono::milliseconds(clock.elapsed());
        co_return outcome;
    }

    if (spec.standardInput && isRunning(process)) {
        // Buffered by QProcess and written as the pipe takes it; the end tells the child it has all.
        process.write(*spec.standardInput);
        process.closeWriteChannel();
    }
    if (isRunning(process)) {
        if (limit)
            co_await qCoro(process).waitForFinished(left());
        else
            co_await qCoro(process).waitForFinished(-1);
    }

    if (isRunning(process)) {
        signalGroup(process, SIGTERM);
        if (isRunning(process))
            co_await qCoro(process).waitForFinished(spec.killGrace);
        if (isRunning(process)) {
            signalGroup(process, SIGKILL);
            co_await qCoro(process).waitForFinished(spec.killGrace);
        }
        outcome = ProcessOutcome {};
        outcome.status = ProcessOutcome::Status::timedOut;
        outcome.elapsed = std::chrono::milliseconds(clock.elapsed());
        co_return outcome;
    }

    drain(process, QProcess::StandardOutput, outcome.standardOutput, cap, outcome.standardOutputTruncated);
    if (!spec.mergeOutput)
        drain(process, QProcess::StandardError, outcome.standardError, cap, outcome.standardErrorTruncated);
    outcome.outputTruncated = outcome.standardOutputTruncated || outcome.standardErrorTruncated;
    outcome.status = ProcessOutcome::Status::exited;
    outcome.signaled = process.exitStatus() == QProcess::CrashExit;
    outcome.exitCode = process.exitCode();
    outcome.elapsed = std::chrono::milliseconds(clock.elapsed());
    co_return outcome;
}

ProcessRunner &ProcessRunner::system()
{
    static QtProcessRunner runner;
    return runner;
}

} // namespace vantrel
