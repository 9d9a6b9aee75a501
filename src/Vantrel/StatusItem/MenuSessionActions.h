#pragma once
// What the status menu's session submenus do: the thinking and verbose levels (a session
// patch) and the reset, compact and delete commands, each asked first and reported through
// the prompts when it fails. After a successful change it calls `refresh` so the menu's
// cache shows the new state. Main thread only.

#include "Vantrel/Sessions/SessionActionPrompts.h"
#include "Vantrel/Sessions/SessionLoading.h"
#include "Vantrel/StatusItem/MenuRow.h"
#include "Vantrel/StatusItem/StatusMenuEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace vantrel {

class MenuSessionActions : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        StatusMenuEnvironment *environment = nullptr;
        SessionCommands *commands = nullptr;
        SessionActionPrompts *prompts = nullptr;
    };

    MenuSessionActions(Services services, std::function<QCoro::Task<void>()> refresh, QObject *parent = nullptr);

    // "Delete Session" is never offered for the main session under any alias, nor "global".
    static bool canDeleteSession(const QString &key, const QString &mainSessionKey);

    MenuModel buildThinkingMenu(const SessionRow &row);
    MenuModel buildVerboseMenu(const SessionRow &row);

    // Actions, each taking the represented object of the chosen item.
    enum class SessionLevel { thinking, verbose };
    void patchLevel(SessionLevel which, const QVariant &represented);
    void openSessionLog(const QVariant &represented);
    void resetSession(const QVariant &represented);
    void compactSession(const QVariant &represented);
    void deleteSession(const QVariant &represented);

Q_SIGNALS:
    // A session command finished (successfully or not); tests wait on it.
    void actionFinished();

private:
    QCoro::Task<void> runPatch(
        QString key, std::optional<QString> thinking, std::optional<QString> verbose, QString failureTitle);
    QCoro::Task<void> runCommand(int which, QString key);

    Services m_services;
    std::function<QCoro::Task<void>()> m_refresh;
};

} // namespace vantrel
