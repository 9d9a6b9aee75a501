#include "VantrelMainViewModel.h"

#include "Vantrel/Chat/MacGatewayChatTransport.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QDateTime>

namespace vantrel {

namespace {

const QString cloudPrefix = QStringLiteral("cloud:");

// "assistant" -> "Assistant", "tool result" -> "Tool Result".
QString capitalizedRole(const QString &role)
{
    QString out = role.toLower();
    bool wordStart = true;
    for (QChar &c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

} // namespace

VantrelMainViewModel::VantrelMainViewModel()
    : VantrelMainViewModel(Dependencies {})
{
}

VantrelMainViewModel::VantrelMainViewModel(Dependencies deps, QObject *parent)
    : QObject(parent)
    , m_nowMs(std::move(deps.nowMs))
{
    std::shared_ptr<chat::VantrelChatTransport> transport
        = deps.transport ? std::move(deps.transport) : std::make_shared<MacGatewayChatTransport>();
    m_chat = std::make_unique<chat::VantrelChatViewModel>(sessionKeyAt(now()), std::move(transport), std::nullopt,
        std::function<void(const QString &)>(), deps.chatOptions);
    m_state = deps.state ? deps.state : SharedInstance<AppState>::current();
    if (m_state)
        connect(m_state, &AppState::connectionModeChanged, this, &VantrelMainViewModel::gatewayConfiguredChanged);
}

bool VantrelMainViewModel::gatewayConfigured() const
{
    return !m_state || m_state->connectionMode() != ConnectionMode::unconfigured;
}

VantrelMainViewModel::~VantrelMainViewModel() = default;

qint64 VantrelMainViewModel::now() const
{
    return m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void VantrelMainViewModel::setSelectedTab(VantrelTab tab)
{
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged();
}

void VantrelMainViewModel::setShowingHome(bool showing)
{
    if (showing == m_showingHome)
        return;
    m_showingHome = showing;
    Q_EMIT showingHomeChanged();
}

void VantrelMainViewModel::switchToSession(const QString &sessionKey)
{
    setShowingHome(false);
    if (sessionKey.startsWith(cloudPrefix))
        m_chat->loadCloudChat(sessionKey.mid(cloudPrefix.size()));
    else
        m_chat->switchSession(sessionKey);
}

void VantrelMainViewModel::newChat()
{
    setShowingHome(true);
    setSelectedTab(VantrelTab::chat);
    m_chat->switchSession(sessionKeyAt(now()));
}

void VantrelMainViewModel::handleQuickAction(const QString &text)
{
    m_chat->appendOptimisticUserMessage(text);
    m_chat->setInput(QString());
    setShowingHome(false);
    m_chat->sendMessageDirectly(text);
}

QString VantrelMainViewModel::sessionKeyAt(qint64 msSinceEpoch)
{
    return QStringLiteral("chat-") + QString::number(msSinceEpoch);
}

QString VantrelMainViewModel::buildChatText(const QList<chat::VantrelChatMessage> &messages)
{
    QStringList blocks;
    for (const chat::VantrelChatMessage &message : messages) {
        QStringList parts;
        for (const chat::VantrelChatMessageContent &part : message.content) {
            if (part.text)
                parts.append(*part.text);
        }
        const QString text = parts.join(QLatin1Char('\n')).trimmed();
        if (text.isEmpty())
            continue;
        blocks.append(QLatin1Char('[') + capitalizedRole(message.role) + QStringLiteral("]\n") + text);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace vantrel
