#include "Vantrel/ExecApprovalsPrompting/SkillBinsCache.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QDir>
#include <QFileInfo>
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
    env.fetchReport = []() -> QCoro::Task<std::optional<SkillsStatusReport>> {
        co_return co_await GatewayConnection::shared().requestDecoded<SkillsStatusReport>(GatewayMethod::skillsStatus);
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
    // A copy: co_return moves from the object it names, and the cache must keep its bins.
    QSet<QString> bins = m_bins;
    co_return bins;
}

QCoro::Task<ExecSkillTrustIndex> SkillBinsCache::currentTrust(bool force)
{
    if (force || !isFresh())
        co_await refresh();
    ExecSkillTrustIndex trust = m_trust; // a copy, as above
    co_return trust;
}

QCoro::Task<void> SkillBinsCache::refresh()
{
    QPointer<SkillBinsCache> self(this);
    std::optional<SkillsStatusReport> report;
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

SkillBinTrustIndex SkillBinsCache::buildTrustIndex(const SkillsStatusReport &report, const QStringList &searchPaths)
{
    SkillBinTrustIndex index;
    for (const SkillStatus &skill : report.skills) {
        for (const QString &bin : skill.requirements.bins) {
            const QString name = ExecApprovalHelpers::trimmed(bin);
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
