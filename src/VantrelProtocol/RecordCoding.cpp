#include "RecordCoding.h"

namespace vantrel::protocol {

QString DecodingError::description() const
{
    QString kindText;
    switch (kind) {
    case Kind::KeyNotFound:
        kindText = QStringLiteral("key not found");
        break;
    case Kind::ValueNotFound:
        kindText = QStringLiteral("value not found");
        break;
    case Kind::TypeMismatch:
        kindText = QStringLiteral("type mismatch");
        break;
    case Kind::DataCorrupted:
        kindText = QStringLiteral("data corrupted");
        break;
    }
    if (path.isEmpty())
        return QStringLiteral("%1: %2").arg(kindText, message);
    return QStringLiteral("%1 at %2: %3").arg(kindText, path, message);
}

} // namespace vantrel::protocol
