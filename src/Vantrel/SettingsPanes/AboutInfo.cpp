#include "Vantrel/SettingsPanes/AboutInfo.h"

#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/UpdaterProviding.h"
#include "Vantrel/Support/DeploymentLinks.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

namespace about {

namespace {

std::optional<QString> text(const QVariantMap &info, const QString &key)
{
    const auto it = info.constFind(key);
    if (it == info.constEnd() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

} // namespace

QString versionString(const QVariantMap &info)
{
    const QString version = text(info, u"CFBundleShortVersionString"_s).value_or(u"dev"_s);
    if (const auto build = text(info, u"CFBundleVersion"_s))
        return version + u" ("_s + *build + u")"_s;
    return version;
}

QString gitCommit(const QVariantMap &info)
{
    return text(info, u"VantrelGitCommit"_s).value_or(u"unknown"_s);
}

QString buildSuffix(const QVariantMap &info)
{
    const QString commit = gitCommit(info);
    if (commit.isEmpty() || commit == u"unknown"_s)
        return QString();
    return u" ("_s + commit + u")"_s;
}

std::optional<QDateTime> parseInternetDateTime(const QString &text)
{
    static const QRegularExpression shape(
        u"^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(Z|[+-]\\d{2}:\\d{2})$"_s);
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(7);
    int offset = 0;
    if (zone != u"Z"_s) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 60 + minutes) * 60 * (zone.startsWith(u'-') ? -1 : 1);
    }
    const QDateTime instant(date, time, QTimeZone(offset));
    if (!instant.isValid())
        return std::nullopt;
    return instant.toUTC();
}

std::optional<QString> buildTimestamp(const QVariantMap &info, const QLocale &locale)
{
    const auto raw = text(info, u"VantrelBuildTimestamp"_s);
    if (!raw)
        return std::nullopt;
    const auto instant = parseInternetDateTime(*raw);
    if (!instant)
        return raw;
    const QDateTime local = instant->toLocalTime();
    // Medium date: the locale's long date without the weekday and with the month abbreviated
    // ("Dec 14, 2026" in American English, "14. Dez. 2026" in German).
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    dateFormat.remove(QRegularExpression(u"d{4}[,.]?\\s*"_s));
    dateFormat.replace(QRegularExpression(u"M{4}"_s), u"MMM"_s);
    return locale.toString(local.date(), dateFormat) + u", "_s + locale.toString(local.time(), QLocale::ShortFormat);
}

QList<Link> links()
{
    return {
        { u"globe"_s, u"Website"_s, DeploymentLinks::website() },
        { u"bubble.left.and.bubble.right"_s, u"Discord"_s, DeploymentLinks::communityInvite() },
        { u"lock.shield"_s, u"Privacy Policy"_s, DeploymentLinks::websitePage(u"/privacy"_s) },
        { u"doc.text"_s, u"Terms of Service"_s, DeploymentLinks::websitePage(u"/terms"_s) },
        { u"trash"_s, u"Delete Account"_s, DeploymentLinks::websitePage(u"/studio/settings"_s) },
        { u"envelope"_s, u"Support"_s, DeploymentLinks::supportMail() },
    };
}

bool isOpenable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto"_s)
        return !url.path().isEmpty();
    return (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

} // namespace about

AboutUpdaterSettings::AboutUpdaterSettings(UpdaterProviding *updater, std::shared_ptr<UserDefaults> defaults)
    : m_updater(updater)
    , m_defaults(std::move(defaults))
{
}

bool AboutUpdaterSettings::autoCheckEnabled() const
{
    return m_defaults->storedBool(QString::fromLatin1(defaultsKey)).value_or(true);
}

void AboutUpdaterSettings::paneShown()
{
    if (!m_updater || m_didLoadUpdaterState)
        return;
    push(autoCheckEnabled());
    m_didLoadUpdaterState = true;
}

void AboutUpdaterSettings::setAutoCheckEnabled(bool enabled)
{
    if (enabled == autoCheckEnabled())
        return;
    m_defaults->setBool(QString::fromLatin1(defaultsKey), enabled);
    push(enabled);
}

void AboutUpdaterSettings::checkForUpdates()
{
    if (m_updater)
        m_updater->checkForUpdates();
}

void AboutUpdaterSettings::push(bool enabled)
{
    if (!m_updater)
        return;
    m_updater->setAutomaticallyChecksForUpdates(enabled);
    m_updater->setAutomaticallyDownloadsUpdates(enabled);
}

} // namespace vantrel
