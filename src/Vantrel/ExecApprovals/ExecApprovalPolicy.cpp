#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"

#include <QDir>

#include <pwd.h>
#include <sys/types.h>

#include <vector>

namespace vantrel {

namespace ExecPolicyCodec {

QString raw(ExecSecurity value)
{
    switch (value) {
    case ExecSecurity::deny:
        return QStringLiteral("deny");
    case ExecSecurity::allowlist:
        return QStringLiteral("allowlist");
    case ExecSecurity::full:
        return QStringLiteral("full");
    }
    return QStringLiteral("deny");
}

QString raw(ExecAsk value)
{
    switch (value) {
    case ExecAsk::off:
        return QStringLiteral("off");
    case ExecAsk::onMiss:
        return QStringLiteral("on-miss");
    case ExecAsk::always:
        return QStringLiteral("always");
    }
    return QStringLiteral("on-miss");
}

QString raw(ExecApprovalDecision value)
{
    switch (value) {
    case ExecApprovalDecision::allowOnce:
        return QStringLiteral("allow-once");
    case ExecApprovalDecision::allowAlways:
        return QStringLiteral("allow-always");
    case ExecApprovalDecision::deny:
        return QStringLiteral("deny");
    }
    return QStringLiteral("deny");
}

QString raw(ExecApprovalQuickMode value)
{
    switch (value) {
    case ExecApprovalQuickMode::deny:
        return QStringLiteral("deny");
    case ExecApprovalQuickMode::ask:
        return QStringLiteral("ask");
    case ExecApprovalQuickMode::allow:
        return QStringLiteral("allow");
    }
    return QStringLiteral("deny");
}

QString raw(ExecAllowlistPatternValidationReason value)
{
    return value == ExecAllowlistPatternValidationReason::empty ? QStringLiteral("empty")
                                                                : QStringLiteral("missingPathComponent");
}

std::optional<ExecSecurity> security(const QString &raw)
{
    for (ExecSecurity value : allSecurities) {
        if (ExecPolicyCodec::raw(value) == raw)
            return value;
    }
    return std::nullopt;
}

std::optional<ExecAsk> ask(const QString &raw)
{
    for (ExecAsk value : allAsks) {
        if (ExecPolicyCodec::raw(value) == raw)
            return value;
    }
    return std::nullopt;
}

std::optional<ExecApprovalDecision> decision(const QString &raw)
{
    for (ExecApprovalDecision value :
        { ExecApprovalDecision::allowOnce, ExecApprovalDecision::allowAlways, ExecApprovalDecision::deny }) {
        if (ExecPolicyCodec::raw(value) == raw)
            return value;
    }
    return std::nullopt;
}

std::optional<ExecApprovalQuickMode> quickMode(const QString &raw)
{
    for (ExecApprovalQuickMode value :
        { ExecApprovalQuickMode::deny, ExecApprovalQuickMode::ask, ExecApprovalQuickMode::allow }) {
        if (ExecPolicyCodec::raw(value) == raw)
            return value;
    }
    return std::nullopt;
}

QString title(ExecSecurity value)
{
    switch (value) {
    case ExecSecurity::deny:
        return QStringLiteral("Deny");
    case ExecSecurity::allowlist:
        return QStringLiteral("Allowlist");
    case ExecSecurity::full:
        return QStringLiteral("Always Allow");
    }
    return {};
}

QString title(ExecAsk value)
{
    switch (value) {
    case ExecAsk::off:
        return QStringLiteral("Never Ask");
    case ExecAsk::onMiss:
        return QStringLiteral("Ask on Allowlist Miss");
    case ExecAsk::always:
        return QStringLiteral("Always Ask");
    }
    return {};
}

} // namespace ExecPolicyCodec

namespace ExecQuickModes {

ExecSecurity security(ExecApprovalQuickMode mode)
{
    switch (mode) {
    case ExecApprovalQuickMode::deny:
        return ExecSecurity::deny;
    case ExecApprovalQuickMode::ask:
        return ExecSecurity::allowlist;
    case ExecApprovalQuickMode::allow:
        return ExecSecurity::full;
    }
    return ExecSecurity::deny;
}

ExecAsk ask(ExecApprovalQuickMode mode)
{
    return mode == ExecApprovalQuickMode::ask ? ExecAsk::onMiss : ExecAsk::off;
}

ExecApprovalQuickMode fromSecurity(ExecSecurity security)
{
    switch (security) {
    case ExecSecurity::deny:
        return ExecApprovalQuickMode::deny;
    case ExecSecurity::allowlist:
        return ExecApprovalQuickMode::ask;
    case ExecSecurity::full:
        return ExecApprovalQuickMode::allow;
    }
    return ExecApprovalQuickMode::deny;
}

} // namespace ExecQuickModes

namespace ExecApprovalHelpers {

QString trimmed(const QString &text)
{
    // QChar::isSpace covers every Unicode separator (U+2028, U+2029), NEL and the ASCII
    // controls \t \n \v \f \r, which is what QString::trimmed strips.
    return text.trimmed();
}

std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString value = trimmed(*text);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

bool containsPathComponent(const QString &text)
{
    return text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('~')) || text.contains(QLatin1Char('\\'));
}

std::variant<QString, ExecAllowlistPatternValidationReason> validateAllowlistPattern(const QString &pattern)
{
    const QString value = trimmed(pattern);
    if (value.isEmpty())
        return ExecAllowlistPatternValidationReason::empty;
    if (!containsPathComponent(value))
        return ExecAllowlistPatternValidationReason::missingPathComponent;
    return value;
}

QString validationMessage(ExecAllowlistPatternValidationReason reason)
{
    if (reason == ExecAllowlistPatternValidationReason::empty)
        return QStringLiteral("Pattern cannot be empty.");
    return QStringLiteral("Path patterns only. Include '/', '~', or '\\'.");
}

QString expandTilde(const QString &word)
{
    if (!word.startsWith(QLatin1Char('~')))
        return word;
    const qsizetype slash = word.indexOf(QLatin1Char('/'));
    const QString user = word.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : word.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    // Another user's home folder: looked up with the reentrant call, buffer on the heap.
    const QByteArray name = user.toLocal8Bit();
    struct passwd entry
    {
    };
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return word;
    return QString::fromLocal8Bit(found->pw_dir) + rest;
}

} // namespace ExecApprovalHelpers

} // namespace vantrel
