#pragma once
// Turns a QProcess's start, error and finish into one public signal that a coroutine can
// await with a time limit (the process's own signals are private and a failed start never
// emits "started").

#include <QObject>
#include <QProcess>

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
    }

Q_SIGNALS:
    void changed();
};

} // namespace vantrel
