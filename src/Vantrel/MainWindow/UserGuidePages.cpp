#include "Vantrel/MainWindow/UserGuidePages.h"

#include <algorithm>

namespace vantrel::UserGuidePages {

namespace {

// The desktop's standard system colours of these names.
const QColor blue(10, 132, 255);
const QColor green(48, 209, 88);
const QColor purple(191, 90, 242);
const QColor orange(255, 159, 10);
const QColor cyan(100, 210, 255);
const QColor yellow(255, 214, 10);

} // namespace

const QList<GuidePage> &pages()
{
    static const QList<GuidePage> all {
        { QStringLiteral("bolt.fill"), blue, QStringLiteral("Welcome to Vantrel"),
            QStringLiteral("Your AI assistant, always ready."),
            { QStringLiteral("Ask anything — research, writing, coding, brainstorming"),
                QStringLiteral("Upload files and images for analysis"),
                QStringLiteral("Voice input with the mic button"),
                QStringLiteral("Available on Linux, web, Telegram, and more") } },
        { QStringLiteral("message.fill"), green, QStringLiteral("Quick Chat"),
            QStringLiteral("Click the robot in your tray for instant access."),
            { QStringLiteral("Click the robot icon → quick chat popup"),
                QStringLiteral("Type a message and hit Return to send"),
                QStringLiteral("Drag & drop files directly into the chat"),
                QStringLiteral("Click the + button to attach files") } },
        { QStringLiteral("macwindow"), purple, QStringLiteral("Full Window"),
            QStringLiteral("Click the tray icon for the complete experience."),
            { QStringLiteral("Sidebar with chat and history"), QStringLiteral("Search past conversations"),
                QStringLiteral("Switch between multiple chats"),
                QStringLiteral("Settings holds permissions, channels and advanced options"),
                QStringLiteral("Ctrl+N for new chat, Ctrl+W to close") } },
        { QStringLiteral("envelope.fill"), orange, QStringLiteral("Integrations"),
            QStringLiteral("Connect your services for hands-free productivity."),
            { QStringLiteral("\"Send an email\" — Vantrel handles it via Gmail/Outlook"),
                QStringLiteral("\"Create a meeting\" — calendar events in seconds"),
                QStringLiteral("Connect at ") + connectServicesUrl, QStringLiteral("All data encrypted and secure") } },
        { QStringLiteral("keyboard"), cyan, QStringLiteral("Keyboard Shortcuts"),
            QStringLiteral("Work faster with these shortcuts."),
            { QStringLiteral("Ctrl+N — New chat"), QStringLiteral("Ctrl+W — Close window"),
                QStringLiteral("Ctrl+K — Command palette"), QStringLiteral("Ctrl+, — Settings"),
                QStringLiteral("Alt+Space — Quick chat from anywhere") } },
        { QStringLiteral("sparkles"), yellow, QStringLiteral("You're Ready!"),
            QStringLiteral("Start chatting — Vantrel learns your style over time."),
            { QStringLiteral("Privacy policy: ") + privacyPolicyUrl,
                QStringLiteral("Questions? ") + questionsAddress } },
    };
    return all;
}

const GuidePage &page(int index)
{
    const auto &all = pages();
    return all.at(std::clamp<qsizetype>(index, 0, all.size() - 1));
}

QString buttonTitle(int index)
{
    return index < pages().size() - 1 ? QStringLiteral("Next") : QStringLiteral("Get Started");
}

} // namespace vantrel::UserGuidePages
