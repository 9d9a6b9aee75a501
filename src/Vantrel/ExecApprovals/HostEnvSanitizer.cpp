#include "Vantrel/ExecApprovals/HostEnvSanitizer.h"

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"
#include "Vantrel/Support/KernelPaths.h"

#include <QProcessEnvironment>
#include <QSet>

namespace vantrel {

namespace HostEnvSecurityPolicy {

bool isBlockedKey(const QString &upperKey)
{
    static const QSet<QString> keys { QStringLiteral("NODE_OPTIONS"), QStringLiteral("NODE_PATH"),
        QStringLiteral("PYTHONHOME"), QStringLiteral("PYTHONPATH"), QStringLiteral("PERL5LIB"),
        QStringLiteral("PERL5OPT"), QStringLiteral("RUBYLIB"), QStringLiteral("RUBYOPT"), QStringLiteral("BASH_ENV"),
        QStringLiteral("ENV"), QStringLiteral("GIT_EXTERNAL_DIFF"), QStringLiteral("GIT_EXEC_PATH"),
        QStringLiteral("SHELL"), QStringLiteral("SHELLOPTS"), QStringLiteral("PS4"), QStringLiteral("GCONV_PATH"),
        QStringLiteral("IFS"), QStringLiteral("SSLKEYLOGFILE") };
    return keys.contains(upperKey) || upperKey.startsWith(QStringLiteral("DYLD_"))
        || upperKey.startsWith(QStringLiteral("LD_")) || upperKey.startsWith(QStringLiteral("BASH_FUNC_"));
}

bool isBlockedOverrideKey(const QString &upperKey)
{
    static const QSet<QString> keys { QStringLiteral("PATH"), QStringLiteral("HOME"), QStringLiteral("ZDOTDIR"),
        QStringLiteral("GIT_SSH_COMMAND"), QStringLiteral("GIT_SSH"), QStringLiteral("GIT_PROXY_COMMAND"),
        QStringLiteral("GIT_ASKPASS"), QStringLiteral("SSH_ASKPASS"), QStringLiteral("LESSOPEN"),
        QStringLiteral("LESSCLOSE"), QStringLiteral("PAGER"), QStringLiteral("MANPAGER"), QStringLiteral("GIT_PAGER"),
        QStringLiteral("EDITOR"), QStringLiteral("VISUAL"), QStringLiteral("FCEDIT"), QStringLiteral("SUDO_EDITOR"),
        QStringLiteral("PROMPT_COMMAND"), QStringLiteral("HISTFILE"), QStringLiteral("PERL5DB"),
        QStringLiteral("PERL5DBCMD"), QStringLiteral("OPENSSL_CONF"), QStringLiteral("OPENSSL_ENGINES"),
        QStringLiteral("PYTHONSTARTUP"), QStringLiteral("WGETRC"), QStringLiteral("CURL_HOME") };
    return keys.contains(upperKey) || upperKey.startsWith(QStringLiteral("GIT_CONFIG_"))
        || upperKey.startsWith(QStringLiteral("NPM_CONFIG_"));
}

bool isVariableName(const QString &key)
{
    if (key.isEmpty())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t c = key.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        if (!letter && (i == 0 || c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

const QStringList &acceptedOverrideKeys()
{
    // Each is read as a plain value by the shells, python, perl, ruby, node and the C library:
    // at most a locale, terminal or time zone description is looked up, as data.
    static const QStringList keys = [] {
        QStringList list { QStringLiteral("LANGUAGE"), QStringLiteral("LC_NUMERIC"), QStringLiteral("LC_TIME"),
            QStringLiteral("LC_COLLATE"), QStringLiteral("LC_MONETARY"), QStringLiteral("LC_PAPER"),
            QStringLiteral("LC_NAME"), QStringLiteral("LC_ADDRESS"), QStringLiteral("LC_TELEPHONE"),
            QStringLiteral("LC_MEASUREMENT"), QStringLiteral("LC_IDENTIFICATION"), QStringLiteral("TZ"),
            QStringLiteral("COLUMNS"), QStringLiteral("LINES"), QStringLiteral("CLICOLOR"),
            QStringLiteral("CLICOLOR_FORCE"), QStringLiteral("CI") };
        return shellWrapperOverrideKeys() + list;
    }();
    return keys;
}

bool isAcceptedOverrideKey(const QString &upperKey)
{
    static const QSet<QString> keys(acceptedOverrideKeys().cbegin(), acceptedOverrideKeys().cend());
    return keys.contains(upperKey);
}

const QStringList &shellWrapperOverrideKeys()
{
    static const QStringList keys { QStringLiteral("TERM"), QStringLiteral("LANG"), QStringLiteral("LC_ALL"),
        QStringLiteral("LC_CTYPE"), QStringLiteral("LC_MESSAGES"), QStringLiteral("COLORTERM"),
        QStringLiteral("NO_COLOR"), QStringLiteral("FORCE_COLOR") };
    return keys;
}

bool isShellWrapperOverrideKey(const QString &upperKey)
{
    return shellWrapperOverrideKeys().contains(upperKey);
}

} // namespace HostEnvSecurityPolicy

namespace HostEnvSanitizer {

ExecEnvironment processEnvironment()
{
    ExecEnvironment map;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        map.insert(key, system.value(key));
    return map;
}

std::optional<QString> searchFoldersOnly(const QString &path)
{
    const QStringList kept = KernelPaths::searchFoldersOnly(path.split(QLatin1Char(':')));
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char(':'));
}

std::optional<QString> collidingOverrideKey(const std::optional<ExecEnvironment> &overrides)
{
    if (!overrides)
        return std::nullopt;
    QSet<QString> seen;
    for (auto it = overrides->cbegin(); it != overrides->cend(); ++it) {
        const QString key = ExecApprovalHelpers::trimmed(it.key());
        if (seen.contains(key))
            return key;
        seen.insert(key);
    }
    return std::nullopt;
}

namespace {

enum class Decider { person, nobody };

// Whether the override under `key` (trimmed) reaches the command, the request's key being a
// variable name and its value free of NUL: anything else would reach the child as another
// entry than the one checked, or end early.
bool takesOverride(const QString &key, const QString &value, bool shellWrapper, Decider decider)
{
    if (!HostEnvSecurityPolicy::isVariableName(key) || value.contains(QChar(0)))
        return false;
    const QString upper = key.toUpper();
    if (shellWrapper && !HostEnvSecurityPolicy::isShellWrapperOverrideKey(upper))
        return false;
    if (decider == Decider::nobody)
        return HostEnvSecurityPolicy::isAcceptedOverrideKey(upper);
    return !HostEnvSecurityPolicy::isBlockedKey(upper) && !HostEnvSecurityPolicy::isBlockedOverrideKey(upper);
}

ExecEnvironment environment(const std::optional<ExecEnvironment> &overrides, bool shellWrapper,
    const std::optional<ExecEnvironment> &inherited, Decider decider)
{
    ExecEnvironment result;
    const ExecEnvironment base = inherited ? *inherited : processEnvironment();
    for (auto it = base.cbegin(); it != base.cend(); ++it) {
        const QString key = ExecApprovalHelpers::trimmed(it.key());
        if (key.isEmpty() || HostEnvSecurityPolicy::isBlockedKey(key.toUpper()))
            continue;
        if (key == QStringLiteral("PATH")) {
            if (const std::optional<QString> folders = searchFoldersOnly(it.value()))
                result.insert(key, *folders);
            continue;
        }
        result.insert(key, it.value());
    }
    if (!overrides)
        return result;
    for (auto it = overrides->cbegin(); it != overrides->cend(); ++it) {
        const QString key = ExecApprovalHelpers::trimmed(it.key());
        if (takesOverride(key, it.value(), shellWrapper, decider))
            result.insert(key, it.value());
    }
    return result;
}

} // namespace

ExecEnvironment sanitize(
    const std::optional<ExecEnvironment> &overrides, bool shellWrapper, const std::optional<ExecEnvironment> &inherited)
{
    return environment(overrides, shellWrapper, inherited, Decider::person);
}

ExecEnvironment sanitizeUnattended(
    const std::optional<ExecEnvironment> &overrides, bool shellWrapper, const std::optional<ExecEnvironment> &inherited)
{
    return environment(overrides, shellWrapper, inherited, Decider::nobody);
}

QStringList refusedOverrideKeys(const std::optional<ExecEnvironment> &overrides, bool shellWrapper)
{
    QStringList refused;
    if (!overrides)
        return refused;
    for (auto it = overrides->cbegin(); it != overrides->cend(); ++it) {
        const QString key = ExecApprovalHelpers::trimmed(it.key());
        if (!key.isEmpty() && !takesOverride(key, it.value(), shellWrapper, Decider::person))
            refused.append(key);
    }
    refused.sort();
    refused.removeDuplicates();
    return refused;
}

} // namespace HostEnvSanitizer

} // namespace vantrel
