#include "Vantrel/ExecApprovals/HostEnvSanitizer.h"

#include "Vantrel/ExecApprovals/ExecApprovalPolicy.h"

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
    static const QSet<QString> keys { QStringLiteral("HOME"), QStringLiteral("ZDOTDIR"),
        QStringLiteral("GIT_SSH_COMMAND"), QStringLiteral("GIT_SSH"), QStringLiteral("GIT_PROXY_COMMAND"),
        QStringLiteral("GIT_ASKPASS"), QStringLiteral("SSH_ASKPASS"), QStringLiteral("LESSOPEN"),
        QStringLiteral("LESSCLOSE"), QStringLiteral("PAGER"), QStringLiteral("MANPAGER"), QStringLiteral("GIT_PAGER"),
        QStringLiteral("EDITOR"), QStringLiteral("VISUAL"), QStringLiteral("FCEDIT"), QStringLiteral("SUDO_EDITOR"),
        QStringLiteral("PROMPT_COMMAND"), QStringLiteral("HISTFILE"), QStringLiteral("PERL5DB"),
        QStringLiteral("PERL5DBCMD"), QStringLiteral("OPENSSL_CONF"), QStringLiteral("OPENSSL_ENGINES"),
        QStringLiteral("PYTHONSTARTUP"), QStringLiteral("WGETRC"), QStringLiteral("CURL_HOME") };
    return upperKey == QStringLiteral("PATH") || keys.contains(upperKey)
        || upperKey.startsWith(QStringLiteral("GIT_CONFIG_")) || upperKey.startsWith(QStringLiteral("NPM_CONFIG_"))
        || isBlockedKey(upperKey);
}

bool isShellWrapperOverrideKey(const QString &upperKey)
{
    static const QSet<QString> keys { QStringLiteral("TERM"), QStringLiteral("LANG"), QStringLiteral("LC_ALL"),
        QStringLiteral("LC_CTYPE"), QStringLiteral("LC_MESSAGES"), QStringLiteral("COLORTERM"),
        QStringLiteral("NO_COLOR"), QStringLiteral("FORCE_COLOR") };
    return keys.contains(upperKey);
}

} // namespace HostEnvSecurityPolicy

namespace HostEnvSanitizer {

namespace {

ExecEnvironment processEnvironment()
{
    ExecEnvironment map;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        map.insert(key, system.value(key));
    return map;
}

} // namespace

ExecEnvironment sanitize(
    const std::optional<ExecEnvironment> &overrides, bool shellWrapper, const std::optional<ExecEnvironment> &inherited)
{
    ExecEnvironment result;
    const ExecEnvironment base = inherited ? *inherited : processEnvironment();
    for (auto it = base.cbegin(); it != base.cend(); ++it) {
        const QString key = ExecApprovalHelpers::trimmed(it.key());
        if (key.isEmpty() || HostEnvSecurityPolicy::isBlockedKey(key.toUpper()))
            continue;
        result.insert(key, it.value());
    }
    if (!overrides)
        return result;
    for (auto it = overrides->cbegin(); it != overrides->cend(); ++it) {
        const QString key = ExecApprovalHelpers::trimmed(it.key());
        if (key.isEmpty())
            continue;
        const QString upper = key.toUpper();
        if (shellWrapper && !HostEnvSecurityPolicy::isShellWrapperOverrideKey(upper))
            continue;
        if (HostEnvSecurityPolicy::isBlockedOverrideKey(upper))
            continue;
        result.insert(key, it.value());
    }
    return result;
}

} // namespace HostEnvSanitizer

} // namespace vantrel
