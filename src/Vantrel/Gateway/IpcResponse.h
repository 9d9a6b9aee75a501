#pragma once
// The local IPC result record, as far as the shell executor and the port guardian use it.
// It belongs to the IPC schema; it lives here until that module exists.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantrel::ipc {

struct Response
{
    bool ok = false;
    std::optional<QString> message;
    std::optional<QByteArray> payload;
};

} // namespace vantrel::ipc
