#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsSettingsModel.h"

#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "Vantrel/ExecApprovalsPrompting/SkillBinsCache.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QCollator>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

QList<ExecAllowlistEntry> sortedByPattern(QList<ExecAllowlistEntry> entries)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(), [&](const ExecAllowlistEntry &a, const ExecAllowlistEntry &b) {
        return collator.compare(a.pattern, b.pattern) < 0;
    });
    return entries;
}

QList<ExecAllowlistEntry> validEntries(const ExecApprovalsFile &file, const QString &key)
{
    if (!file.agents || !file.agents->contains(key))
        return {};
    const ExecApprovalsAgent agent = file.agents->value(key);
    return ExecApprovalsStore::normalizeAllowlistEntries(agent.allowlist.value_or(QList<ExecAllowlistEntry> {}), true)
        .entries;
}

} // namespace

ExecApprovalsSettingsModel::Environment ExecApprovalsSettingsModel::Environment::live()
{
    Environment env;
    env.loadConfig = []() -> QCoro::Task<protocol::AnyCodable::Object> {
        ConfigStore *store = SharedInstance<ConfigStore>::current();
        if (!store)
            co_return protocol::AnyCodable::Object {};
        const protocol::AnyCodable::Object root = co_await store->load();
        co_return root;
    };
    env.skillBins = [](bool force) -> QCoro::Task<QSet<QString>> {
        SkillBinsCache *cache = SharedInstance<SkillBinsCache>::current();
        if (!cache)
            co_return QSet<QString> {};
        const QSet<QString> bins = co_await cache->currentBins(force);
        co_return bins;
    };
    env.syncQuickMode = [](ExecApprovalQuickMode mode) {
        if (AppState *state = SharedInstance<AppState>::current())
            state->syncExecApprovalMode(mode);
    };
    return env;
}

ExecApprovalsSettingsModel::ExecApprovalsSettingsModel(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
}

QString ExecApprovalsSettingsModel::relativePhrase(double lastUsedAtMs, qint64 nowMs)
{
    const double deltaSeconds = (double(nowMs) - lastUsedAtMs) / 1000.0;
    const bool future = deltaSeconds < 0;
    const qint64 s = qint64(std::llround(std::abs(deltaSeconds)));
    struct Unit
    {
        qint64 seconds;
        const char *one;
        const char *many;
    };
    static constexpr Unit units[]
        = { { 365LL * 86400, "yr.", "yr." }, { 30LL * 86400, "mo.", "mo." }, { 7LL * 86400, "wk.", "wk." },
              { 86400, "day", "days" }, { 3600, "hr.", "hr." }, { 60, "min.", "min." }, { 1, "sec.", "sec." } };
    qint64 count = 0;
    const char *name = "sec.";
    for (const Unit &unit : units) {
        if (s >= unit.seconds || unit.seconds == 1) {
            count = s / unit.seconds;
            name = count == 1 ? unit.one : unit.many;
            break;
        }
    }
    const QString amount = QStringLiteral("%1 %2").arg(count).arg(QLatin1String(name));
    return future ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

std::pair<QStringList, QString> ExecApprovalsSettingsModel::agentsFromConfig(const protocol::AnyCodable::Object &root)
{
    QStringList ids;
    QString chosenDefault;
    const auto agents = root.find(QStringLiteral("agents"));
    const protocol::AnyCodable *list = agents != root.end() ? agents->second.find(QLatin1StringView("list")) : nullptr;
    const bool usable = list && list->isArray()
        && std::all_of(list->asArray().begin(), list->asArray().end(),
            [](const protocol::AnyCodable &item) { return item.isObject(); });
    if (usable) {
        for (const protocol::AnyCodable &item : list->asArray()) {
            const protocol::AnyCodable *idValue = item.find(QLatin1StringView("id"));
            if (!idValue || !idValue->isString())
                continue;
            const QString id = ExecApprovalHelpers::trimmed(idValue->asString());
            if (id.isEmpty() || ids.contains(id))
                continue;
            ids.append(id);
            const protocol::AnyCodable *isDefault = item.find(QLatin1StringView("default"));
            if (chosenDefault.isEmpty() && isDefault && isDefault->boolValue().value_or(false))
                chosenDefault = id;
        }
    }
    if (ids.isEmpty())
        return { QStringList { QStringLiteral("main") }, QStringLiteral("main") };
    return { ids, chosenDefault.isEmpty() ? ids.first() : chosenDefault };
}

QCoro::Task<void> ExecApprovalsSettingsModel::refreshAgents()
{
    QPointer<ExecApprovalsSettingsModel> self(this);
    protocol::AnyCodable::Object root;
    if (m_env.loadConfig) {
        protocol::AnyCodable::Object loaded = co_await m_env.loadConfig();
        root = std::move(loaded);
    }
    if (!self)
        co_return;
    const auto [ids, chosen] = agentsFromConfig(root);
    const bool changed = ids != m_agentIds || chosen != m_defaultAgentId;
    m_agentIds = ids;
    m_defaultAgentId = chosen;
    if (m_selectedAgentId != defaultsScope && !m_agentIds.contains(m_selectedAgentId))
        m_selectedAgentId = m_defaultAgentId;
    if (changed)
        Q_EMIT agentsChanged();
}

void ExecApprovalsSettingsModel::loadSettings(const QString &agentId)
{
    if (agentId == defaultsScope) {
        const ExecApprovalsResolvedDefaults d = ExecApprovalsStore::resolveDefaults();
        m_security = d.security;
        m_ask = d.ask;
        m_askFallback = d.askFallback;
        m_autoAllowSkills = d.autoAllowSkills;
        m_entries.clear();
        m_wildcardEntries.clear();
    } else {
        const ExecApprovalsResolved resolved = ExecApprovalsStore::resolve(agentId);
        m_security = resolved.agent.security;
        m_ask = resolved.agent.ask;
        m_askFallback = resolved.agent.askFallback;
        m_autoAllowSkills = resolved.agent.autoAllowSkills;
        const QString key = ExecApprovalsStore::agentKey(agentId);
        m_entries = sortedByPattern(validEntries(resolved.file, key));
        m_wildcardEntries = key == QStringLiteral("*")
            ? QList<ExecAllowlistEntry> {}
            : sortedByPattern(validEntries(resolved.file, QStringLiteral("*")));
    }
    Q_EMIT policyChanged();
    Q_EMIT entriesChanged();
    setValidationMessage(std::nullopt);
}

void ExecApprovalsSettingsModel::selectAgent(const QString &agentId)
{
    m_selectedAgentId = agentId;
    Q_EMIT agentsChanged();
    setValidationMessage(std::nullopt);
    loadSettings(agentId);
    runDetached(refreshSkillBins(false), QStringLiteral("Exec approvals: refresh skill binaries"));
}

bool ExecApprovalsSettingsModel::writePolicy(const std::function<void(ExecApprovalsDefaults &)> &mutate)
{
    QString notSaved;
    if (isDefaultsScope())
        ExecApprovalsStore::updateDefaults(mutate, &notSaved);
    else
        ExecApprovalsStore::updateAgentSettings(
            m_selectedAgentId, [&](ExecApprovalsAgent &agent) { mutate(agent.policy); }, &notSaved);
    return kept(notSaved);
}

bool ExecApprovalsSettingsModel::kept(const QString &notSaved)
{
    if (notSaved.isEmpty())
        return true;
    // The edit is not in force: the pane goes back to what the file holds.
    ExecApprovalsStore::tellNotSaved(notSaved);
    loadSettings(m_selectedAgentId);
    return false;
}

void ExecApprovalsSettingsModel::setSecurity(ExecSecurity value)
{
    const bool changed = value != m_security;
    m_security = value;
    if (!writePolicy([value](ExecApprovalsDefaults &d) { d.security = value; }))
        return;
    if (changed)
        Q_EMIT policyChanged();
    syncQuickMode();
}

void ExecApprovalsSettingsModel::setAsk(ExecAsk value)
{
    const bool changed = value != m_ask;
    m_ask = value;
    if (!writePolicy([value](ExecApprovalsDefaults &d) { d.ask = value; }))
        return;
    if (changed)
        Q_EMIT policyChanged();
    syncQuickMode();
}

void ExecApprovalsSettingsModel::setAskFallback(ExecSecurity value)
{
    const bool changed = value != m_askFallback;
    m_askFallback = value;
    if (!writePolicy([value](ExecApprovalsDefaults &d) { d.askFallback = value; }))
        return;
    if (changed)
        Q_EMIT policyChanged();
}

void ExecApprovalsSettingsModel::setAutoAllowSkills(bool value)
{
    const bool changed = value != m_autoAllowSkills;
    m_autoAllowSkills = value;
    if (!writePolicy([value](ExecApprovalsDefaults &d) { d.autoAllowSkills = value; }))
        return;
    if (changed)
        Q_EMIT policyChanged();
    runDetached(refreshSkillBins(value), QStringLiteral("Exec approvals: refresh skill binaries"));
}

void ExecApprovalsSettingsModel::syncQuickMode()
{
    const bool follows = isDefaultsScope() || m_selectedAgentId == m_defaultAgentId || m_agentIds.size() <= 1;
    if (follows && m_env.syncQuickMode)
        m_env.syncQuickMode(ExecQuickModes::fromSecurity(m_security));
}

QCoro::Task<void> ExecApprovalsSettingsModel::refreshSkillBins(bool force)
{
    if (!m_autoAllowSkills) {
        if (!m_skillBins.isEmpty()) {
            m_skillBins.clear();
            Q_EMIT skillBinsChanged();
        }
        co_return;
    }
    QPointer<ExecApprovalsSettingsModel> self(this);
    QSet<QString> bins;
    if (m_env.skillBins) {
        QSet<QString> fetched = co_await m_env.skillBins(force);
        bins = std::move(fetched);
    }
    if (!self)
        co_return;
    QStringList sorted(bins.cbegin(), bins.cend());
    std::sort(sorted.begin(), sorted.end());
    if (sorted != m_skillBins) {
        m_skillBins = sorted;
        Q_EMIT skillBinsChanged();
    }
}

qsizetype ExecApprovalsSettingsModel::indexOfEntry(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id == id)
            return i;
    }
    return -1;
}

std::optional<ExecAllowlistEntry> ExecApprovalsSettingsModel::entry(const QUuid &id) const
{
    for (const ExecAllowlistEntry &e : m_entries) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

std::optional<ExecAllowlistPatternValidationReason> ExecApprovalsSettingsModel::addEntry(const QString &pattern)
{
    if (isDefaultsScope())
        return std::nullopt;
    const auto validated = ExecApprovalHelpers::validateAllowlistPattern(pattern);
    if (const auto *reason = std::get_if<ExecAllowlistPatternValidationReason>(&validated)) {
        setValidationMessage(ExecApprovalHelpers::validationMessage(*reason));
        return *reason;
    }
    ExecAllowlistEntry added;
    added.id = QUuid::createUuid();
    added.pattern = std::get<QString>(validated);
    m_entries.append(added);
    Q_EMIT entriesChanged();
    return storeEntries();
}

std::optional<ExecAllowlistPatternValidationReason> ExecApprovalsSettingsModel::updateEntry(
    const ExecAllowlistEntry &updated, const QUuid &id)
{
    if (isDefaultsScope())
        return std::nullopt;
    const qsizetype index = indexOfEntry(id);
    if (index < 0)
        return std::nullopt;
    const auto validated = ExecApprovalHelpers::validateAllowlistPattern(updated.pattern);
    if (const auto *reason = std::get_if<ExecAllowlistPatternValidationReason>(&validated)) {
        setValidationMessage(ExecApprovalHelpers::validationMessage(*reason));
        return *reason;
    }
    ExecAllowlistEntry replacement = updated;
    replacement.pattern = std::get<QString>(validated);
    m_entries[index] = replacement;
    Q_EMIT entriesChanged();
    return storeEntries();
}

void ExecApprovalsSettingsModel::removeEntry(const QUuid &id)
{
    if (isDefaultsScope())
        return;
    const qsizetype index = indexOfEntry(id);
    if (index < 0)
        return;
    m_entries.removeAt(index);
    Q_EMIT entriesChanged();
    storeEntries();
}

std::optional<ExecAllowlistPatternValidationReason> ExecApprovalsSettingsModel::storeEntries()
{
    QString notSaved;
    const QList<ExecAllowlistRejectedEntry> rejected
        = ExecApprovalsStore::updateAllowlist(m_selectedAgentId, m_entries, &notSaved);
    if (!kept(notSaved))
        return std::nullopt;
    if (rejected.isEmpty()) {
        setValidationMessage(std::nullopt);
        return std::nullopt;
    }
    setValidationMessage(ExecApprovalHelpers::validationMessage(rejected.first().reason));
    return rejected.first().reason;
}

void ExecApprovalsSettingsModel::setValidationMessage(std::optional<QString> message)
{
    if (message == m_validationMessage)
        return;
    m_validationMessage = std::move(message);
    Q_EMIT validationMessageChanged();
}

} // namespace vantrel
