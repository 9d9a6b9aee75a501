#pragma once
// The part of the node's work that must run on the main thread: screen recording and, with
// the location service, the location fix. The runtime makes one on first need and keeps it.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vantrel {

struct MacNodeScreenRecording
{
    QString path;
    bool hasAudio = false;
};

class MacNodeRuntimeMainActorServices
{
public:
    virtual ~MacNodeRuntimeMainActorServices() = default;
    virtual QCoro::Task<MacNodeScreenRecording> recordScreen(std::optional<qint64> screenIndex,
        std::optional<qint64> durationMs, std::optional<double> fps, std::optional<bool> includeAudio,
        std::optional<QString> outPath)
        = 0;
};

} // namespace vantrel
