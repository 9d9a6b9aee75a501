#include "JSONObjectExtractionSupport.h"

#include "VantrelProtocol/Json.h"

namespace vantrel::JSONObjectExtractionSupport {

std::optional<Extracted> extract(const QString &input)
{
    const QString text = input.trimmed();
    const qsizetype first = text.indexOf(QLatin1Char('{'));
    const qsizetype last = text.lastIndexOf(QLatin1Char('}'));
    if (first < 0 || last < 0 || last < first)
        return std::nullopt;
    const QString json = text.mid(first, last - first + 1);
    const auto parsed = protocol::Json::parse(json.toUtf8());
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    return Extracted { json, parsed->asObject() };
}

} // namespace vantrel::JSONObjectExtractionSupport
