#include "ShareToAgentSettings.h"

#include "VantrelKit/Platform/SettingsSuite.h"

namespace vantrel::ShareToAgentSettings {

QString loadDefaultInstruction()
{
    const auto suite = SettingsSuite::open(QString::fromLatin1(suiteName));
    const QVariant stored = suite->value(QString::fromLatin1(defaultInstructionKey));
    const QString text = stored.typeId() == QMetaType::QString ? stored.toString().trimmed() : QString();
    return text.isEmpty() ? QString::fromUtf8(builtInInstruction) : text;
}

std::optional<QString> saveDefaultInstruction(const std::optional<QString> &instruction)
{
    const QString trimmed = instruction.value_or(QString()).trimmed();
    std::optional<QVariant> value;
    if (!trimmed.isEmpty())
        value = trimmed;
    return SettingsSuite::write(
        QString::fromLatin1(suiteName), { { QString::fromLatin1(defaultInstructionKey), value } });
}

} // namespace vantrel::ShareToAgentSettings
