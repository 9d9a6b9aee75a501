#pragma once
// The one error type of the configuration store. Its requester throws the first two kinds;
// the store adds the rest. Coroutines of the store throw it; nothing else escapes them.

#include "VantrelKit/Errors/VantrelError.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QString>

namespace vantrel {

class ConfigStoreError : public VantrelError
{
public:
    enum class Kind {
        unreachable, // not connected, timed out, network failure: the gateway never answered
        refused, // the gateway answered with an error (base-hash conflict, validation, ...)
        invalidResponse, // the gateway answered with something that is not a configuration
        notLoaded, // remote mode: the last load failed, so a save could replace a fragment
        readOnly, // Nix mode: the local file is managed elsewhere
        encodingFailed, // the configuration cannot be written as JSON
        writeFailed, // the local file could not be written
    };

    ConfigStoreError(Kind kind, QString message, QString code = {}, protocol::AnyCodable details = {});

    Kind kind() const { return m_kind; }
    // The gateway's error code for refusals ("INVALID_REQUEST", ...), else empty.
    const QString &code() const { return m_code; }
    const protocol::AnyCodable &details() const { return m_details; }
    // A text for the user.
    QString message() const override { return m_message; }

private:
    Kind m_kind;
    QString m_message;
    QString m_code;
    protocol::AnyCodable m_details;
};

} // namespace vantrel
