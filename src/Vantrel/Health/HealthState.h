#pragma once
// The gateway's health in four ways, as every view shows it: pending (no report yet, or no
// channel reports its link), ok, notConfigured (nothing linked, nothing else usable) and
// degraded with a text that says what is wrong. Colours alike everywhere: pending secondary,
// ok green, notConfigured red, degraded orange.

#include <QString>

namespace vantrel {

struct HealthState
{
    enum class Kind { pending, ok, notConfigured, degraded };
    Kind kind = Kind::pending;
    QString text; // degraded only

    static HealthState pending() { return { Kind::pending, {} }; }
    static HealthState ok() { return { Kind::ok, {} }; }
    static HealthState notConfigured() { return { Kind::notConfigured, {} }; }
    static HealthState degraded(QString text) { return { Kind::degraded, std::move(text) }; }
    friend bool operator==(const HealthState &, const HealthState &) = default;
};

} // namespace vantrel
