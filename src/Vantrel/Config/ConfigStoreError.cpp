#include "ConfigStoreError.h"

namespace vantrel {

ConfigStoreError::ConfigStoreError(Kind kind, QString message, QString code, protocol::AnyCodable details)
    : VantrelError(message)
    , m_kind(kind)
    , m_message(std::move(message))
    , m_code(std::move(code))
    , m_details(std::move(details))
{
}

} // namespace vantrel
