#pragma once
// What callers of the control channel's request operations receive when it fails.

#include "VantrelKit/Gateway/GatewayErrors.h"

namespace vantrel {

class ControlChannelError : public GatewayError
{
public:
    enum class Kind { badResponse, disconnected };

    static ControlChannelError badResponse(const QString &text) { return ControlChannelError(Kind::badResponse, text); }
    static ControlChannelError disconnected() { return ControlChannelError(Kind::disconnected, QString()); }

    Kind kind() const { return m_kind; }
    QString message() const override
    {
        return m_kind == Kind::badResponse ? m_text : QStringLiteral("Control channel disconnected");
    }

private:
    ControlChannelError(Kind kind, QString text)
        : m_kind(kind)
        , m_text(std::move(text))
    {
        setWhat(message());
    }
    Kind m_kind;
    QString m_text;
};

} // namespace vantrel
