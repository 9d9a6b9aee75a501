// The one record of the chat the user is looking at, as the chat panel and the main window
// report it.
#include "Vantrel/State/VisibleChatSession.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(VisibleChatSession, ThePanelWinsWhileVisibleEvenWithoutASession)
{
    VisibleChatSession visible;
    QSignalSpy changed(&visible, &VisibleChatSession::sessionKeyChanged);
    EXPECT_EQ(visible.sessionKey(), std::nullopt);

    visible.reportMainWindow(QStringLiteral("main-window"));
    EXPECT_EQ(visible.sessionKey(), QStringLiteral("main-window"));
    visible.reportChatPanel(true, QStringLiteral("panel"));
    EXPECT_EQ(visible.sessionKey(), QStringLiteral("panel"));
    visible.reportChatPanel(true, std::nullopt);
    EXPECT_EQ(visible.sessionKey(), std::nullopt) << "a visible panel without a session hides the window's";
    visible.reportChatPanel(false, QStringLiteral("panel"));
    EXPECT_EQ(visible.sessionKey(), QStringLiteral("main-window"));
    visible.reportMainWindow(std::nullopt);
    EXPECT_EQ(visible.sessionKey(), std::nullopt);
    EXPECT_EQ(changed.count(), 5);

    // A report that changes nothing visible says nothing.
    visible.reportChatPanel(false, QStringLiteral("other"));
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(visible.chatPanelSessionKey(), QStringLiteral("other"));
}
