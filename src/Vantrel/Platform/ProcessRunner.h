#pragma once
// The one way the app runs outside programs.
//
// Every child gets an explicit program path, argument vector, environment and time limit;
// standard input is the null device unless the run gives what to write there, and each output
// stream is capped. Runs never throw:
// a failed start and an expired limit come back as values. Tests swap in FakeProcessRunner.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace vantrel {

struct ProcessSpec
{
    QString program; // absolute path; never looked up on PATH here
    QStringList arguments;
    QProcessEnvironment environment; // complete: nothing is inherited implicitly
    std::optional<QString> workingDirectory;
    // No limit when absent: the run waits for the child however long it takes.
    std::optional<std::chrono::milliseconds> timeout { std::chrono::milliseconds(10000) };
    // After the limit: SIGTERM to the child's process group, SIGKILL after this grace.
    std::chrono::milliseconds killGrace { 2000 };
    qint64 outputCap = 8 * 1024 * 1024; // bytes kept per stream; the rest is drained and dropped
    bool mergeOutput = false; // standard error into standard output
    // Written to the child's standard input, which is then closed: data that must not show in
    // its arguments or environment (a secret).
    std::optional<QByteArray> standardInput;
    // The child is ended (SIGTERM) when the app ends, however it ends: for short helpers whose
    // work is meaningless once the app is gone.
    bool endsWithApp = false;
};

struct ProcessOutcome
{
    enum class Status { exited, failedToStart, timedOut };
    Status status = Status::failedToStart;
    // The termination status: the exit code, or the signal number when a signal ended it.
    int exitCode = -1;
    bool signaled = false;
    QByteArray standardOutput;
    QByteArray standardError;
    // A stream passed outputCap: what was kept is its first bytes, cut wherever the cap fell.
    bool standardOutputTruncated = false;
    bool standardErrorTruncated = false;
    bool outputTruncated = false; // either of the two
    QString errorString; // launch error description for failedToStart
    std::chrono::milliseconds elapsed { 0 };

    bool succeeded() const { return status == Status::exited && exitCode == 0 && !signaled; }
};

class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;
    virtual QCoro::Task<ProcessOutcome> run(ProcessSpec spec) = 0;

    // The process-wide runner backed by QProcess.
    static ProcessRunner &system();
};

} // namespace vantrel
