#include "DebugIconOverride.h"

#include "Vantrel/Platform/UserDefaults.h"

namespace vantrel {

using namespace Qt::StringLiterals;

DebugIconOverride::DebugIconOverride(
    std::shared_ptr<UserDefaults> defaults, std::function<void(IconOverrideSelection)> apply, QObject *parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_apply(std::move(apply))
{
}

QString DebugIconOverride::iconOverrideRaw() const
{
    return m_defaults->string(QString::fromLatin1(iconOverrideKey)).value_or(u"system"_s);
}

void DebugIconOverride::setIconOverrideRaw(const QString &raw)
{
    m_defaults->setString(QString::fromLatin1(iconOverrideKey), raw);
    if (const std::optional<IconOverrideSelection> selection = IconOverrideSelections::fromRawValue(raw))
        m_apply(*selection);
    Q_EMIT changed();
}

} // namespace vantrel
