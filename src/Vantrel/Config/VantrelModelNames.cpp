#include "Vantrel/Config/VantrelModelNames.h"

#include <array>
#include <utility>

namespace vantrel::VantrelModelNames {

QString friendly(const QString &modelId)
{
    static const std::array<std::pair<const char *, const char *>, 7> table { {
        { "gemma", "Vantrel 6.0" },
        { "opus", "Vantrel 6.0" },
        { "sonnet", "Vantrel 6.0" },
        { "haiku", "Vantrel 6.0 Lite" },
        { "gemini", "Vantrel 6.0" },
        { "gpt-4o", "Vantrel 6.0" },
        { "gpt-4", "Vantrel 6.0" },
    } };
    const QString lower = modelId.toLower();
    for (const auto &[pattern, name] : table) {
        if (lower.contains(QLatin1String(pattern)))
            return QString::fromLatin1(name);
    }
    return QStringLiteral("Vantrel 6.0");
}

} // namespace vantrel::VantrelModelNames
