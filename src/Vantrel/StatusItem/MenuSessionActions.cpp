#include "Vantrel/StatusItem/MenuSessionActions.h"

#include "Vantrel/Config/VantrelRuntimeState.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Errors/VantrelError.h"

namespace vantrel {

MenuSessionActions::MenuSessionActions(Services services, std::function<QCoro::Task<void>()> refresh, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_refresh(std::move(refresh))
{
    Q_ASSERT(m_services.environment && m_services.commands && m_services.prompts && m_refresh);
}

bool MenuSessionActions::canDeleteSession(const QString &key, const QString &mainSessionKey)
{
    const QString trimmed = key.trimmed();
    if (trimmed.compare(QLatin1String("global"), Qt::CaseInsensitive) == 0)
        return false;
    const QString main = mainSessionKey.trimmed().isEmpty() ? QStringLiteral("main") : mainSessionKey;
    return !VantrelRuntimeState::sessionKeysMatch(trimmed, main);
}

namespace {
MenuModel levelMenu(const QStringList &levels, const std::optional<QString> &current,
    std::function<void(const QVariantMap &)> choose, const QString &key)
{
    MenuModel menu;
    menu.showsStateColumn = true;
    const QString selected = current && levels.contains(*current) ? *current : QStringLiteral("off");
    for (const auto &level : levels) {
        MenuRow item;
        item.title = level.left(1).toUpper() + level.mid(1);
        item.checked = level == selected;
        const QVariantMap represented { { QStringLiteral("key"), key }, { QStringLiteral("value"), level } };
        item.trigger = [choose, represented] { choose(represented); };
        menu.rows.append(item);
    }
    return menu;
}
} // namespace

MenuModel MenuSessionActions::buildThinkingMenu(const SessionRow &row)
{
    QPointer<MenuSessionActions> self(this);
    return levelMenu(
        { QStringLiteral("off"), QStringLiteral("minimal"), QStringLiteral("low"), QStringLiteral("medium"),
            QStringLiteral("high") },
        row.thinkingLevel,
        [self](const QVariantMap &m) {
            if (self)
                self->patchLevel(SessionLevel::thinking, m);
        },
        row.key);
}

MenuModel MenuSessionActions::buildVerboseMenu(const SessionRow &row)
{
    QPointer<MenuSessionActions> self(this);
    return levelMenu(
        { QStringLiteral("on"), QStringLiteral("off") }, row.verboseLevel,
        [self](const QVariantMap &m) {
            if (self)
                self->patchLevel(SessionLevel::verbose, m);
        },
        row.key);
}

// Actions ---------------------------------------------------------------------------------

void MenuSessionActions::patchLevel(SessionLevel which, const QVariant &represented)
{
    if (represented.typeId() != QMetaType::QVariantMap)
        return;
    const auto map = represented.toMap();
    const auto key = map.value(QStringLiteral("key"));
    if (key.typeId() != QMetaType::QString)
        return;
    const auto value = map.value(QStringLiteral("value"));
    const QString level = value.typeId() == QMetaType::QString ? value.toString() : QString();
    if (which == SessionLevel::thinking)
        runDetached(runPatch(key.toString(), level, std::nullopt, QStringLiteral("Update thinking failed")),
            QStringLiteral("Status menu: set a session's thinking level"));
    else
        runDetached(runPatch(key.toString(), std::nullopt, level, QStringLiteral("Update verbose failed")),
            QStringLiteral("Status menu: set a session's verbose level"));
}

QCoro::Task<void> MenuSessionActions::runPatch(
    QString key, std::optional<QString> thinking, std::optional<QString> verbose, QString failureTitle)
{
    QPointer<MenuSessionActions> self(this);
    std::exception_ptr error;
    try {
        co_await m_services.commands->patchSession(key, thinking, verbose);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error)
        m_services.prompts->presentError(failureTitle, describeError(error));
    else
        co_await m_refresh();
    if (self)
        Q_EMIT self->actionFinished();
}

void MenuSessionActions::openSessionLog(const QVariant &represented)
{
    if (represented.typeId() != QMetaType::QVariantMap)
        return;
    const auto map = represented.toMap();
    const auto sessionId = map.value(QStringLiteral("sessionId"));
    const auto storePath = map.value(QStringLiteral("storePath"));
    if (sessionId.typeId() != QMetaType::QString || storePath.typeId() != QMetaType::QString)
        return;
    m_services.commands->openSessionLog(sessionId.toString(), storePath.toString());
}

namespace {
enum Command { resetCommand, compactCommand, deleteCommand };
}

void MenuSessionActions::resetSession(const QVariant &represented)
{
    if (represented.typeId() == QMetaType::QString)
        runDetached(runCommand(resetCommand, represented.toString()), QStringLiteral("Status menu: reset a session"));
}

void MenuSessionActions::compactSession(const QVariant &represented)
{
    if (represented.typeId() == QMetaType::QString)
        runDetached(
            runCommand(compactCommand, represented.toString()), QStringLiteral("Status menu: compact a session"));
}

void MenuSessionActions::deleteSession(const QVariant &represented)
{
    if (represented.typeId() != QMetaType::QString)
        return;
    // Never for the main session or "global", whatever item asked.
    if (!canDeleteSession(represented.toString(), m_services.environment->mainSessionKey()))
        return;
    runDetached(runCommand(deleteCommand, represented.toString()), QStringLiteral("Status menu: delete a session"));
}

QCoro::Task<void> MenuSessionActions::runCommand(int which, QString key)
{
    QPointer<MenuSessionActions> self(this);
    auto *prompts = m_services.prompts;
    QString title, message, action, failure;
    switch (which) {
    case resetCommand:
        title = QStringLiteral("Reset session?");
        message = QStringLiteral("Starts a new session id for \u201c") + key + QStringLiteral("\u201d.");
        action = QStringLiteral("Reset");
        failure = QStringLiteral("Reset failed");
        break;
    case compactCommand:
        title = QStringLiteral("Compact session log?");
        message = QStringLiteral("Keeps the last 400 lines; archives the old file.");
        action = QStringLiteral("Compact");
        failure = QStringLiteral("Compact failed");
        break;
    default:
        title = QStringLiteral("Delete session?");
        message
            = QStringLiteral("Deletes the \u201c") + key + QStringLiteral("\u201d entry and archives its transcript.");
        action = QStringLiteral("Delete");
        failure = QStringLiteral("Delete failed");
        break;
    }
    const bool confirmed = co_await prompts->confirmDestructiveAction(title, message, action);
    if (!self)
        co_return;
    if (!confirmed) {
        Q_EMIT self->actionFinished();
        co_return;
    }
    std::exception_ptr error;
    try {
        if (which == resetCommand)
            co_await m_services.commands->resetSession(key);
        else if (which == compactCommand)
            co_await m_services.commands->compactSession(key, 400);
        else
            co_await m_services.commands->deleteSession(key);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error)
        prompts->presentError(failure, describeError(error));
    else
        co_await m_refresh();
    if (self)
        Q_EMIT self->actionFinished();
}

} // namespace vantrel
