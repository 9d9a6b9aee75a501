#pragma once
// Benchmarks measure the work, not the log: each one installs a backend that drops every record
// before it is formatted.

#include "VantrelKit/Logging/Logger.h"

#include <memory>

namespace vantrel::bench {

inline void silenceLogging()
{
    class SilentBackend final : public LogBackend
    {
    public:
        bool isEnabled(LogLevel) const override { return false; }
        void write(const LogRecord &) override { }
    };
    VantrelLogging::installBackend(std::make_shared<SilentBackend>());
}

} // namespace vantrel::bench
