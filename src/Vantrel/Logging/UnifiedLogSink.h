#pragma once
// Where the unified-log handler emits: the systemd journal when it runs, else standard error.

#include "VantrelKit/Logging/Logger.h"

#include <memory>

namespace vantrel {

class UnifiedLogSink
{
public:
    virtual ~UnifiedLogSink() = default;
    virtual void emitRecord(LogLevel level, const QString &subsystem, const QString &category, const QString &text) = 0;

    // The journal when this build has libsystemd and the journal socket exists; else stderr.
    static std::shared_ptr<UnifiedLogSink> makeDefault();
};

class StandardErrorLogSink final : public UnifiedLogSink
{
public:
    void emitRecord(LogLevel level, const QString &subsystem, const QString &category, const QString &text) override;
};

} // namespace vantrel
