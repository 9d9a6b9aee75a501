#pragma once
// What a host hands to its chat views: the link opener, speech, file chooser, screenshot and
// the live preview of HTML artifacts.

#include "Vantrel/Chat/ChatHtmlArtifact.h"
#include "VantrelChatUI/ChatMarkdownRenderer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace vantrel {

class TalkSystemSpeechSynthesizer;

// What the chat views reach outside the app through. Every member has a working default; tests
// replace the ones that cannot run here (a browser, a file dialog, a capture tool).
struct ChatViewEnvironment
{
    // Opens http/https/mailto links and written artifact files.
    ChatHtmlArtifact::UrlOpener openUrl = ChatHtmlArtifact::desktopOpener();
    // "vantrel:" links (none: ignored).
    chat::ChatDeepLinkHandler *deepLinks = nullptr;
    // The synthesizer read-aloud uses (none: the app's shared one).
    TalkSystemSpeechSynthesizer *speech = nullptr;
    // Asks the user for files to attach; an empty list when cancelled.
    std::function<QCoro::Task<QList<QUrl>>(QWidget *parent)> chooseFiles;
    // Captures a screen region as PNG bytes; nothing when cancelled or unavailable.
    std::function<QCoro::Task<std::optional<QByteArray>>()> takeScreenshot;
    // Where HTML artifacts are written before opening (empty: the private cache folder).
    QString artifactFolder;
    // Builds the live preview of an HTML artifact, its links opening with `openUrl` (none: the
    // card shows the source only).
    using HtmlPreviewFactory
        = std::function<QWidget *(const QString &html, const ChatHtmlArtifact::UrlOpener &openUrl, QWidget *parent)>;
    HtmlPreviewFactory makeHtmlPreview;

    // The app's environment: a non-native file dialog, the first installed capture tool and the
    // preview installed with setDefaultHtmlPreview().
    static ChatViewEnvironment standard();
    static void setDefaultHtmlPreview(HtmlPreviewFactory factory);
};

} // namespace vantrel
