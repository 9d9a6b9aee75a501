#pragma once
// The state of the exec approvals settings pane and every edit it offers, each written to the
// approvals file at once. The scope is the file's defaults (the pseudo-agent "__defaults__",
// never stored in the file) or one agent. An agent's allowlist edits store only that agent's
// own entries; the wildcard agent's entries are listed apart, read-only. Security and ask
// edits of the defaults, of the default agent or of the only agent also move the
// application's quick mode, without overriding the ask mode chosen here.

#include "Vantrel/ExecApprovals/ExecApprovalsFile.h"
#include "VantrelProtocol/AnyCodable.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

namespace vantrel {

class ExecApprovalsSettingsModel : public QObject
{
    Q_OBJECT
public:
    static inline const QString defaultsScope = QStringLiteral("__defaults__");

    struct Environment
    {
        // The gateway configuration's root object ({} when it cannot be had).
        std::function<QCoro::Task<protocol::AnyCodable::Object>()> loadConfig; // the gateway's configuration
        std::function<QCoro::Task<QSet<QString>>(bool force)> skillBins;
        // Follows the quick mode (the application state's sync, which keeps the stored ask).
        std::function<void(ExecApprovalQuickMode)> syncQuickMode;
        static Environment live();
    };

    explicit ExecApprovalsSettingsModel(Environment environment = Environment::live(), QObject *parent = nullptr);

    const QStringList &agentIds() const { return m_agentIds; }
    const QString &defaultAgentId() const { return m_defaultAgentId; }
    const QString &selectedAgentId() const { return m_selectedAgentId; }
    bool isDefaultsScope() const { return m_selectedAgentId == defaultsScope; }
    ExecSecurity security() const { return m_security; }
    ExecAsk ask() const { return m_ask; }
    ExecSecurity askFallback() const { return m_askFallback; }
    bool autoAllowSkills() const { return m_autoAllowSkills; }
    const QList<ExecAllowlistEntry> &entries() const { return m_entries; }
    const QList<ExecAllowlistEntry> &wildcardEntries() const { return m_wildcardEntries; }
    const QStringList &skillBins() const { return m_skillBins; }
    const std::optional<QString> &allowlistValidationMessage() const { return m_validationMessage; }

    QCoro::Task<void> refreshAgents();
    void loadSettings(const QString &agentId);
    void selectAgent(const QString &agentId);
    void setSecurity(ExecSecurity value);
    void setAsk(ExecAsk value);
    void setAskFallback(ExecSecurity value);
    void setAutoAllowSkills(bool value);
    QCoro::Task<void> refreshSkillBins(bool force);
    std::optional<ExecAllowlistEntry> entry(const QUuid &id) const;
    std::optional<ExecAllowlistPatternValidationReason> addEntry(const QString &pattern);
    std::optional<ExecAllowlistPatternValidationReason> updateEntry(const ExecAllowlistEntry &entry, const QUuid &id);
    void removeEntry(const QUuid &id);

    // "5 min. ago", "2 hr. ago", "3 days ago": a short relative phrase for a last-use time.
    static QString relativePhrase(double lastUsedAtMs, qint64 nowMs);
    // The agent list of a configuration root: ids in order (trimmed, de-duplicated) and the default.
    static std::pair<QStringList, QString> agentsFromConfig(const protocol::AnyCodable::Object &root);

Q_SIGNALS:
    void agentsChanged();
    void policyChanged();
    void entriesChanged();
    void skillBinsChanged();
    void validationMessageChanged();

private:
    // False when the file could not be saved: the user has been told and the model shows again
    // what the file holds.
    bool writePolicy(const std::function<void(ExecApprovalsDefaults &)> &mutate);
    bool kept(const QString &notSaved);
    void syncQuickMode();
    std::optional<ExecAllowlistPatternValidationReason> storeEntries();
    void setValidationMessage(std::optional<QString> message);
    qsizetype indexOfEntry(const QUuid &id) const;

    Environment m_env;
    QStringList m_agentIds;
    QString m_defaultAgentId;
    QString m_selectedAgentId = QStringLiteral("main");
    ExecSecurity m_security = ExecSecurity::deny;
    ExecAsk m_ask = ExecAsk::onMiss;
    ExecSecurity m_askFallback = ExecSecurity::deny;
    bool m_autoAllowSkills = false;
    QList<ExecAllowlistEntry> m_entries;
    QList<ExecAllowlistEntry> m_wildcardEntries;
    QStringList m_skillBins;
    std::optional<QString> m_validationMessage;
};

} // namespace vantrel
