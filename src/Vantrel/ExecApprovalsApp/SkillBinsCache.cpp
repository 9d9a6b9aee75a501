#include "Vantrel/ExecApprovalsApp/SkillBinsCache.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace vantrel {

namespace {

std::optional<QString> resolveSkillBinPath(const QString &bin, const QStringList &searchPaths)
{
    const QString name = bin.startsWith(QLatin1Char('~')) ? ExecApprovalHelpers::expandTilde(bin) : bin;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        const QFileInfo info(name);
        if (info.isFile() && info.isExecutable())
            return name;
        return std::nullopt;
    }
    return CommandResolver::findExecutable(ToolContext {}, name, searchPaths);
}

} // namespace

SkillBinsCache::Environment SkillBinsCache::Environment::live()
{
    Environment env;
    env.fetchReport = []() -> QCoro::Task<std::optional<QJsonObject>> {
        const QByteArray data = co_await GatewayConnection::shared().request(QStringLiteral("skills.status"));
        const QJsonDocument document = QJsonDocument::fromJson(data);
        if (!document.isObject())
            co_return std::nullopt;
        co_return document.object();
    };
    env.searchPaths = [] { return CommandResolver::preferredPaths(ToolContext::current()); };
    env.now = [] { return QDateTime::currentDateTimeUtc(); };
    return env;
}

SkillBinsCache::SkillBinsCache(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
}

SkillBinsCache &SkillBinsCache::shared()
{
    return SharedInstance<SkillBinsCache>::get();
}

bool SkillBinsCache::isFresh() const
{
    return m_lastRefresh && m_lastRefresh->msecsTo(m_env.now()) <= refreshIntervalMs;
}

QCoro::Task<QSet<QString>> SkillBinsCache::currentBins(bool force)
{
    if (force || !isFresh())
        co_await refresh();
    co_return m_bins;
}

QCoro::Task<ExecSkillTrustIndex> SkillBinsCache::currentTrust(bool force)
{
    if (force || !isFresh())
        co_await refresh();
    co_return m_trust;
}

QCoro::Task<void> SkillBinsCache::refresh()
{
    QPointer<SkillBinsCache> self(this);
    std::optional<QJsonObject> report;
    try {
        report = co_await m_env.fetchReport();
    } catch (...) {
        report.reset();
    }
    if (!self)
        co_return;
    if (!report) {
        if (!m_lastRefresh) {
            m_bins.clear();
            m_trust.clear();
        }
        co_return;
    }
    const SkillBinTrustIndex index = buildTrustIndex(*report, m_env.searchPaths());
    m_bins = index.bins;
    m_trust = index.trustByName;
    m_lastRefresh = m_env.now();
}

SkillBinTrustIndex SkillBinsCache::buildTrustIndex(const QJsonObject &report, const QStringList &searchPaths)
{
    SkillBinTrustIndex index;
    for (const QJsonValue &skill : report.value(QStringLiteral("skills")).toArray()) {
        const QJsonArray bins
            = skill.toObject().value(QStringLiteral("requirements")).toObject().value(QStringLiteral("bins")).toArray();
        for (const QJsonValue &value : bins) {
            if (!value.isString())
                continue;
            const QString name = ExecApprovalHelpers::trimmed(value.toString());
            if (name.isEmpty())
                continue;
            index.bins.insert(name);
            const QString key = name.toLower();
            const std::optional<QString> path = resolveSkillBinPath(name, searchPaths);
            if (!path)
                continue;
            const QString trimmedPath = ExecApprovalHelpers::trimmed(*path);
            if (trimmedPath.isEmpty())
                continue;
            index.trustByName[key].insert(QDir::cleanPath(trimmedPath));
        }
    }
    return index;
}

} // namespace vantrel
