#pragma once
// Loads or creates the device identity ("identity/device.json" in the state directory).
//
// Nothing here throws or logs. Access is serialised process-wide (the same lock guards the
// token store), and a process keeps one identity per identity folder: when the folder cannot
// be written, every call still returns the identity this process first made, instead of a new
// one each time.

#include "VantrelKit/Identity/DeviceIdentity.h"

#include <QMutex>

#include <optional>

namespace vantrel::DeviceIdentityStore {

DeviceIdentity loadOrCreate();

// Ed25519 signature of the UTF-8 text, base64url without padding (86 characters); nothing
// when the private key is not strict base64 of a 32-byte seed.
std::optional<QString> signPayload(const QString &payload, const DeviceIdentity &identity);
// The public key in base64url without padding; nothing when it is not strict base64.
std::optional<QString> publicKeyBase64Url(const DeviceIdentity &identity);

DeviceIdentity generate();

// The one lock of identity and token files in this process.
QMutex &fileLock();

// Strict standard base64 (canonical, padded, no white space); nothing otherwise.
std::optional<QByteArray> decodeStrictBase64(const QString &text);
QString base64Url(const QByteArray &bytes);

} // namespace vantrel::DeviceIdentityStore
