#pragma once

#include <QMetaType>
#include <QString>

namespace vantrel {

// The state of one DNS-SD browser; waiting and failed carry the error's description.
struct DnsBrowserState
{
    enum class Kind { setup, ready, waiting, failed, cancelled };
    Kind kind = Kind::setup;
    QString error;
    // Failed because no DNS-SD service answers on this machine (Avahi's daemon is not running).
    bool serviceMissing = false;

    friend bool operator==(const DnsBrowserState &, const DnsBrowserState &) = default;
};

} // namespace vantrel

Q_DECLARE_METATYPE(vantrel::DnsBrowserState)
