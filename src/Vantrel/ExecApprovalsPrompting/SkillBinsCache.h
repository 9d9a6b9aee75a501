#pragma once
// The executables the agent's skills declare ("bins"), as the gateway's "skills.status"
// reports them, and where each is found on this machine: auto-allow trusts a command only when
// every program it starts is such an executable at exactly the path it resolves to. Answers
// are kept for 90 seconds; a failed refresh keeps the last good values.

#include "Vantrel/ExecApprovals/ExecApprovalEvaluation.h"
#include "Vantrel/Skills/SkillsModels.h"

#include <QDateTime>
#include <QObject>

#include <functional>

namespace vantrel {

struct SkillBinTrustIndex
{
    QSet<QString> bins;
    ExecSkillTrustIndex trustByName;
};

class SkillBinsCache : public QObject, public ExecSkillTrustSource
{
    Q_OBJECT
public:
    struct Environment
    {
        // The "skills.status" report; throws or answers nothing when it cannot be had.
        std::function<QCoro::Task<std::optional<SkillsStatusReport>>()> fetchReport;
        std::function<QStringList()> searchPaths;
        std::function<QDateTime()> now;
        static Environment live();
    };
    static constexpr qint64 refreshIntervalMs = 90000;

    explicit SkillBinsCache(Environment environment, QObject *parent = nullptr);
    static SkillBinsCache &shared();

    QCoro::Task<QSet<QString>> currentBins(bool force);
    QCoro::Task<ExecSkillTrustIndex> currentTrust(bool force) override;
    QCoro::Task<void> refresh();

    static SkillBinTrustIndex buildTrustIndex(const SkillsStatusReport &report, const QStringList &searchPaths);

private:
    bool isFresh() const;

    Environment m_env;
    QSet<QString> m_bins;
    ExecSkillTrustIndex m_trust;
    std::optional<QDateTime> m_lastRefresh;
};

} // namespace vantrel
