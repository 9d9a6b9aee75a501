#pragma once
// Turns a QProcess's start, error and finish into one public signal that a coroutine can
// await (the process's own signals are private and a failed start never emits "started"),
// and gives the wait a time limit: once armed, it also fires when the limit passes.
//
// Await it with QueuedSignal: the signal can fire twice in one turn of the loop (a start and
// a quick finish), and QCoro's signal awaiter then delivers the second wake-up to an awaiter
// that is already gone.

#include <QObject>
#include <QProcess>
#include <QTimer>

#include <chrono>

namespace vantrel {

class ProcessWaker : public QObject
{
    Q_OBJECT
public:
    explicit ProcessWaker(QProcess &process)
    {
        connect(&process, &QProcess::started, this, &ProcessWaker::changed);
        connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError) { Q_EMIT changed(); });
        connect(&process, &QProcess::finished, this, [this](int, QProcess::ExitStatus) { Q_EMIT changed(); });
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, &ProcessWaker::changed);
    }

    // Fires `changed` after `limit` unless armed again first.
    void armLimit(std::chrono::milliseconds limit) { m_limit.start(limit); }

Q_SIGNALS:
    void changed();

private:
    QTimer m_limit;
};

} // namespace vantrel
