#include "Vantrel/StatusItem/ContextCardSlot.h"

namespace vantrel {

QString ContextCardSlot::subtitle() const
{
    const auto count = m_content.rows.size();
    if (count == 1)
        return QStringLiteral("1 session \u00b7 24h");
    return QString::number(count) + QStringLiteral(" sessions \u00b7 24h");
}

} // namespace vantrel
