#pragma once
// The persistent Ed25519 key pair of this installation, as stored in "device.json".

#include "VantrelProtocol/RecordCoding.h"

namespace vantrel {

struct DeviceIdentity
{
    QString deviceId; // SHA-256 of the raw public key, 64 lower-case hex digits
    QString publicKey; // 32 raw bytes, standard base64 with padding
    QString privateKey; // 32-byte seed, standard base64 with padding
    qint64 createdAtMs = 0;
    VANTREL_RECORD(DeviceIdentity, VANTREL_FIELD("deviceId", deviceId), VANTREL_FIELD("publicKey", publicKey),
        VANTREL_FIELD("privateKey", privateKey), VANTREL_FIELD("createdAtMs", createdAtMs))
};

} // namespace vantrel
