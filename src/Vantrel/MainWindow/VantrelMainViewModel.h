#pragma once
// The state behind the main window: the selected tab, the window's one chat (a chat view model
// over the app's gateway transport, made once and switched between sessions) and whether the
// chat tab shows its home view or the conversation. Nothing here is stored: every start begins
// with a fresh conversation on the home view.
//
// Fresh sessions are named "chat-<milliseconds since 1970>"; conversations kept by the account's
// synchronisation service are opened with "cloud:<chat id>".

#include "Vantrel/MainWindow/VantrelTab.h"

#include "VantrelChatUI/VantrelChatViewModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vantrel {

class AppState;

class VantrelMainViewModel : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // The app's gateway transport when empty.
        std::shared_ptr<chat::VantrelChatTransport> transport;
        // Milliseconds since 1970; the system clock when empty.
        std::function<qint64()> nowMs;
        chat::VantrelChatViewModelOptions chatOptions;
        // The app's state, whose connection mode says whether a gateway is set up; the shared one
        // when empty (none: taken as set up).
        AppState *state = nullptr;
    };

    VantrelMainViewModel();
    explicit VantrelMainViewModel(Dependencies dependencies, QObject *parent = nullptr);
    ~VantrelMainViewModel() override;

    VantrelTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(VantrelTab tab);
    chat::VantrelChatViewModel &chatViewModel() const { return *m_chat; }
    bool showingHome() const { return m_showingHome; }
    void setShowingHome(bool showing);
    // Whether a gateway is set up. After "Configure later" none is, and nothing connects until
    // one is chosen in Settings › General: the window says so instead of "Connecting…".
    bool gatewayConfigured() const;

    // Opens an existing conversation ("cloud:<id>" loads a synchronised one); the tab stays.
    void switchToSession(const QString &sessionKey);
    // A fresh conversation on the home view of the chat tab.
    void newChat();
    // Sends a text chosen on the home view and shows the conversation.
    void handleQuickAction(const QString &text);

    static QString sessionKeyAt(qint64 msSinceEpoch);
    // The conversation as text: one "[Role]\n<text>" block per message with text, blocks
    // separated by an empty line.
    static QString buildChatText(const QList<chat::VantrelChatMessage> &messages);

Q_SIGNALS:
    void selectedTabChanged();
    void showingHomeChanged();
    void gatewayConfiguredChanged();

private:
    qint64 now() const;

    std::function<qint64()> m_nowMs;
    VantrelTab m_selectedTab = VantrelTab::chat;
    std::unique_ptr<chat::VantrelChatViewModel> m_chat;
    bool m_showingHome = true;
    QPointer<AppState> m_state;
};

} // namespace vantrel
