#include "VantrelModelNames.h"

#include <array>

namespace vantrel::VantrelModelNames {

QString friendly(const QString &modelId)
{
    struct Row
    {
        QLatin1StringView pattern;
        const char *name;
    };
    // In order: the first pattern found decides.
    static constexpr std::array rows = {
        Row { QLatin1StringView("gemma"), "Vantrel 6.0" },
        Row { QLatin1StringView("opus"), "Vantrel 6.0" },
        Row { QLatin1StringView("sonnet"), "Vantrel 6.0" },
        Row { QLatin1StringView("haiku"), "Vantrel 6.0 Lite" },
        Row { QLatin1StringView("gemini"), "Vantrel 6.0" },
        Row { QLatin1StringView("gpt-4o"), "Vantrel 6.0" },
        Row { QLatin1StringView("gpt-4"), "Vantrel 6.0" },
    };
    const QString lower = modelId.toLower();
    for (const Row &row : rows) {
        if (lower.contains(row.pattern))
            return QString::fromLatin1(row.name);
    }
    return QStringLiteral("Vantrel 6.0");
}

} // namespace vantrel::VantrelModelNames
