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
    const auto suite = SettingsSuite::open(QString::fromLatin1(suiteName));
    const QString trimmed = instruction.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        suite->remove(QString::fromLatin1(defaultInstructionKey));
    else
        suite->setValue(QString::fromLatin1(defaultInstructionKey), trimmed);
    return SettingsSuite::save(*suite);
}

} // namespace vantrel::ShareToAgentSettings
