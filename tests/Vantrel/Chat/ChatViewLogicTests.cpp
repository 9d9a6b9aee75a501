// The chat view's decisions without widgets: which messages show, which notice, when the list
// follows new content, the composer's keys, text sync, paste and drop reading, artifacts and
// the bubble's tail.
#include "Vantrel/Chat/ChatAutoScroll.h"
#include "Vantrel/Chat/ChatBubbleShape.h"
#include "Vantrel/Chat/ChatComposerSupport.h"
#include "Vantrel/Chat/ChatHtmlArtifact.h"
#include "Vantrel/Chat/ChatScrollSpring.h"
#include "Vantrel/Chat/ChatVisibleMessages.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

using namespace vantrel;
using chat::VantrelChatMessage;
using chat::VantrelChatMessageContent;
using protocol::AnyCodable;
using vantrel::test::runTask;

namespace {

VantrelChatMessage message(const QString &role, QList<VantrelChatMessageContent> content)
{
    VantrelChatMessage m;
    m.role = role;
    m.content = std::move(content);
    return m;
}

VantrelChatMessage text(const QString &role, const QString &body)
{
    return message(role, { VantrelChatMessageContent::textPart(body) });
}

VantrelChatMessageContent toolCall(const QString &id, const QString &name)
{
    VantrelChatMessageContent part;
    part.type = QStringLiteral("tool_call");
    part.id = id;
    part.name = name;
    part.arguments = AnyCodable(AnyCodable::Object { { QStringLiteral("path"), QStringLiteral("a.txt") } });
    return part;
}

VantrelChatMessage toolResult(const QString &role, const QString &callId, const QString &body)
{
    VantrelChatMessage m = text(role, body);
    m.toolCallId = callId;
    m.toolName = QStringLiteral("read");
    return m;
}

QByteArray png(int w = 4, int h = 3)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// ---- visible messages ----

TEST(ChatVisibleMessages, ToolResultsFoldIntoTheCallingMessage)
{
    VantrelChatMessage assistant
        = message(QStringLiteral("assistant"), { toolCall(QStringLiteral("c1"), QStringLiteral("read")) });
    const auto merged = ChatVisibleMessages::mergeToolResults(
        { assistant, toolResult(QStringLiteral("ToolResult"), QStringLiteral("c1"), QStringLiteral("42")) });
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].id, assistant.id);
    ASSERT_EQ(merged[0].content.size(), 2);
    EXPECT_EQ(merged[0].content[1].type, QStringLiteral("tool_result"));
    EXPECT_EQ(merged[0].content[1].text, QStringLiteral("42"));
    EXPECT_EQ(merged[0].content[1].id, QStringLiteral("c1"));
    EXPECT_EQ(merged[0].content[1].name, QStringLiteral("read"));
}

TEST(ChatVisibleMessages, ResultsThatDoNotMatchStayAndEmptyOnesGo)
{
    VantrelChatMessage assistant
        = message(QStringLiteral("assistant"), { toolCall(QStringLiteral("c1"), QStringLiteral("read")) });
    // Another call id: kept as its own message; an empty matching result: dropped.
    auto merged = ChatVisibleMessages::mergeToolResults(
        { assistant, toolResult(QStringLiteral("tool_result"), QStringLiteral("other"), QStringLiteral("x")),
            toolResult(QStringLiteral("toolResult"), QStringLiteral("other"), QStringLiteral("  ")) });
    EXPECT_EQ(merged.size(), 2);
    merged = ChatVisibleMessages::mergeToolResults(
        { assistant, toolResult(QStringLiteral("toolResult"), QStringLiteral("c1"), QStringLiteral(" \n ")) });
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].content.size(), 1);
    // A result first in the list, or without a call id, stays.
    VantrelChatMessage orphan = text(QStringLiteral("toolResult"), QStringLiteral("y"));
    EXPECT_EQ(ChatVisibleMessages::mergeToolResults({ orphan }).size(), 1);
}

TEST(ChatVisibleMessages, DisplayRulesFollowTheTraceSetting)
{
    struct Case
    {
        const char *name;
        VantrelChatMessage message;
        bool withoutTrace;
        bool withTrace;
    };
    VantrelChatMessageContent file;
    file.type = QStringLiteral("file");
    VantrelChatMessageContent upperFile;
    upperFile.type = QStringLiteral("File");
    const QList<Case> cases {
        { "plain reply", text(QStringLiteral("assistant"), QStringLiteral("hi")), true, true },
        { "user text", text(QStringLiteral("user"), QStringLiteral("hello")), true, true },
        { "thinking only", text(QStringLiteral("assistant"), QStringLiteral("<think>hmm</think>")), false, true },
        { "tool call only",
            message(QStringLiteral("assistant"), { toolCall(QStringLiteral("c"), QStringLiteral("read")) }), false,
            true },
        { "file attachment", message(QStringLiteral("user"), { file }), true, true },
        { "type File is not an attachment", message(QStringLiteral("user"), { upperFile }), false, false },
        { "tool result message", toolResult(QStringLiteral("toolresult"), QStringLiteral("c"), QStringLiteral("out")),
            true, true },
        { "blank", text(QStringLiteral("assistant"), QStringLiteral("  \n")), false, false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ChatVisibleMessages::shouldDisplayMessage(c.message, false), c.withoutTrace) << c.name;
        EXPECT_EQ(ChatVisibleMessages::shouldDisplayMessage(c.message, true), c.withTrace) << c.name;
    }
}

TEST(ChatVisibleMessages, OnboardingHidesTheSeedMessage)
{
    const QList<VantrelChatMessage> history { text(QStringLiteral("User"), QStringLiteral("seed")),
        text(QStringLiteral("assistant"), QStringLiteral("Welcome")) };
    EXPECT_EQ(ChatVisibleMessages::visibleMessages(history, ChatViewStyle::onboarding, false).size(), 1);
    EXPECT_EQ(ChatVisibleMessages::visibleMessages(history, ChatViewStyle::standard, false).size(), 2);
}

TEST(ChatVisibleMessages, PrimaryTextAndMessageText)
{
    VantrelChatMessageContent untyped;
    untyped.text = QStringLiteral("B");
    VantrelChatMessageContent upper;
    upper.type = QStringLiteral("TEXT");
    upper.text = QStringLiteral("  ");
    const VantrelChatMessage m = message(
        QStringLiteral("assistant"), { VantrelChatMessageContent::textPart(QStringLiteral("A")), upper, untyped });
    EXPECT_EQ(ChatVisibleMessages::primaryText(m), QStringLiteral("A\n  \nB"));
    const VantrelChatMessage hello = message(QStringLiteral("assistant"),
        { VantrelChatMessageContent::textPart(QStringLiteral("Hello, ")),
            VantrelChatMessageContent::textPart(QStringLiteral("world")) });
    EXPECT_EQ(ChatVisibleMessages::messageText(hello), QStringLiteral("Hello, world"));
}

TEST(ChatVisibleMessages, AttachmentImagesNeedStrictBase64OfAnImage)
{
    VantrelChatMessageContent part;
    part.type = QStringLiteral("file");
    part.mimeType = QStringLiteral("IMAGE/PNG");
    part.content = AnyCodable(QString::fromLatin1(png().toBase64()));
    EXPECT_TRUE(ChatVisibleMessages::attachmentImageBytes(part).has_value());
    part.content = AnyCodable(QString::fromLatin1(png().toBase64()) + QStringLiteral(" "));
    EXPECT_FALSE(ChatVisibleMessages::attachmentImageBytes(part).has_value());
    part.content = AnyCodable(QString::fromLatin1(QByteArray("not an image").toBase64()));
    EXPECT_FALSE(ChatVisibleMessages::attachmentImageBytes(part).has_value());
    part.content = AnyCodable(QString::fromLatin1(png().toBase64()));
    part.mimeType = QStringLiteral("application/pdf");
    EXPECT_FALSE(ChatVisibleMessages::attachmentImageBytes(part).has_value());
}

// ---- notices ----

TEST(ChatNotices, ErrorPresentationByText)
{
    const struct
    {
        const char *text;
        const char *title;
        const char *symbol;
    } cases[] = {
        { "Timed out waiting for a reply; try again or refresh.", "Timed out", "clock.badge.exclamationmark" },
        { "SOCKET closed", "Disconnected", "wifi.slash" },
        { "gateway Not Connected", "Disconnected", "wifi.slash" },
        { "socket timed out", "Disconnected", "wifi.slash" },
        { "Chat failed", "Error", "exclamationmark.triangle.fill" },
    };
    for (const auto &c : cases) {
        const auto p = ChatNotices::errorPresentation(QString::fromUtf8(c.text));
        EXPECT_EQ(p.title, QString::fromUtf8(c.title)) << c.text;
        EXPECT_EQ(p.symbol, QString::fromUtf8(c.symbol)) << c.text;
    }
}

TEST(ChatNotices, ChoiceFollowsLoadingErrorsAndContent)
{
    using Kind = ChatNotices::Kind;
    ChatVisibleMessages::ChatListState state;
    EXPECT_EQ(ChatNotices::choose(state, ChatViewStyle::standard, false), Kind::emptyState);
    state.errorText = QStringLiteral("  ");
    EXPECT_EQ(ChatNotices::choose(state, ChatViewStyle::standard, false), Kind::emptyState);
    state.errorText = QStringLiteral("boom");
    EXPECT_EQ(ChatNotices::choose(state, ChatViewStyle::standard, false), Kind::card);
    state.isLoading = true;
    EXPECT_EQ(ChatNotices::choose(state, ChatViewStyle::standard, false), Kind::none);
    state.isLoading = false;
    state.pendingRunCount = 1; // a run pending: the list has content, so a banner
    EXPECT_EQ(ChatNotices::choose(state, ChatViewStyle::standard, false), Kind::banner);
    state.errorText.reset();
    EXPECT_EQ(ChatNotices::choose(state, ChatViewStyle::standard, false), Kind::none);
    state.pendingRunCount = 0;
    state.messages = { text(QStringLiteral("assistant"), QStringLiteral("<think>x</think>")) };
    // Not empty (raw messages exist) yet nothing visible without the trace.
    EXPECT_EQ(ChatNotices::choose(state, ChatViewStyle::standard, false), Kind::none);
    state.errorText = QStringLiteral("boom");
    EXPECT_EQ(ChatNotices::choose(state, ChatViewStyle::standard, false), Kind::card);
    EXPECT_EQ(ChatNotices::choose(state, ChatViewStyle::standard, true), Kind::banner);
}

// ---- auto-scroll ----

TEST(ChatAutoScroll, FirstLoadJumpsOnceAndSessionChangeRearms)
{
    using Action = ChatAutoScroll::Action;
    ChatAutoScroll scroll;
    EXPECT_EQ(scroll.runContentChanged(), Action::none); // nothing before the first load
    EXPECT_EQ(scroll.isLoadingChanged(true), Action::none);
    EXPECT_EQ(scroll.isLoadingChanged(false), Action::jumpToBottom);
    EXPECT_EQ(scroll.isLoadingChanged(false), Action::none); // the second reload does not scroll
    EXPECT_EQ(scroll.sessionKeyChanged(), Action::none);
    EXPECT_FALSE(scroll.hasPerformedInitialScroll());
    EXPECT_EQ(scroll.isLoadingChanged(false), Action::jumpToBottom);
}

TEST(ChatAutoScroll, ScrollingAwayStopsFollowingUntilTheUserSends)
{
    using Action = ChatAutoScroll::Action;
    ChatAutoScroll scroll;
    scroll.isLoadingChanged(false);
    EXPECT_EQ(scroll.runContentChanged(), Action::scrollToBottom);
    scroll.userScrolled(false);
    EXPECT_EQ(scroll.runContentChanged(), Action::none);
    const QUuid assistant = QUuid::createUuid();
    EXPECT_EQ(scroll.messageCountChanged(false, assistant), Action::none);
    EXPECT_EQ(scroll.isSendingChanged(true), Action::scrollToBottom);
    EXPECT_TRUE(scroll.isPinnedToBottom());
    scroll.userScrolled(false);
    const QUuid user = QUuid::createUuid();
    EXPECT_EQ(scroll.messageCountChanged(true, user), Action::scrollToBottom); // a new user message pins again
    scroll.userScrolled(false);
    EXPECT_EQ(scroll.messageCountChanged(true, user), Action::none); // the same user message: no
    EXPECT_EQ(scroll.isSendingChanged(false), Action::none);
}

// ---- composer ----

TEST(ChatComposerSupport, SendOrStop)
{
    using namespace ChatComposerSupport;
    auto s = sendButtonState(0, false, false, true);
    EXPECT_EQ(s.kind, SendButtonKind::send);
    EXPECT_TRUE(s.enabled);
    s = sendButtonState(0, true, false, false);
    EXPECT_TRUE(s.busy);
    EXPECT_FALSE(s.enabled);
    s = sendButtonState(1, false, false, false);
    EXPECT_EQ(s.kind, SendButtonKind::stop);
    EXPECT_TRUE(s.enabled);
    s = sendButtonState(1, false, true, true);
    EXPECT_TRUE(s.busy);
    EXPECT_FALSE(s.enabled);
}

TEST(ChatComposerSupport, FileIcons)
{
    const QList<std::pair<QString, QString>> cases { { QStringLiteral("Report.PDF"), QStringLiteral("doc.richtext") },
        { QStringLiteral("notes.MD"), QStringLiteral("doc.plaintext") },
        { QStringLiteral("archive.tar.gz"), QStringLiteral("doc") },
        { QStringLiteral("Makefile"), QStringLiteral("doc") },
        { QStringLiteral("photo.webp"), QStringLiteral("photo") },
        { QStringLiteral("deck.key"), QStringLiteral("rectangle.on.rectangle") },
        { QStringLiteral("sheet.csv"), QStringLiteral("tablecells") },
        { QStringLiteral("a.docx"), QStringLiteral("doc.text") } };
    for (const auto &[name, icon] : cases)
        EXPECT_EQ(ChatComposerSupport::fileIcon(name), icon) << name.toStdString();
}

TEST(ChatComposerSupport, ModelPillLabel)
{
    using ChatComposerSupport::activeModelPillLabel;
    EXPECT_EQ(activeModelPillLabel({}, QStringLiteral("x")), QStringLiteral("Vantrel 6.0"));
    chat::VantrelChatModelChoice a { QStringLiteral("m1"), QStringLiteral("Model One"), QStringLiteral("p"), {} };
    chat::VantrelChatModelChoice b { QStringLiteral("m2"), QStringLiteral(" "), QStringLiteral("p"), {} };
    EXPECT_EQ(activeModelPillLabel({ a, b }, QStringLiteral("p/m2")), QStringLiteral("p/m2"));
    EXPECT_EQ(activeModelPillLabel({ a, b }, QStringLiteral("nope")), QStringLiteral("Model One"));
    EXPECT_EQ(ChatComposerSupport::thinkingLevelTitle(QStringLiteral("medium")), QStringLiteral("Medium"));
}

TEST(ChatComposerSupport, PanelComposerRules)
{
    using namespace ChatComposerSupport;
    EXPECT_FALSE(canSend(QStringLiteral(" \n "), 0));
    EXPECT_TRUE(canSend(QStringLiteral("   "), 1));
    EXPECT_TRUE(canSend(QStringLiteral(" hi "), 0));
    EXPECT_FALSE(shownCharacterCount(QString(100, QLatin1Char('a'))).has_value());
    EXPECT_EQ(shownCharacterCount(QString(101, QLatin1Char('a'))), 101);
    EXPECT_EQ(shownCharacterCount(QStringLiteral(" ") + QString(99, QLatin1Char('a')) + QStringLiteral(" ")), 101);
    // 101 family emoji are 101 user-perceived characters, many more code units.
    const QString family
        = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    EXPECT_EQ(characterCount(family), 1);
    EXPECT_FALSE(shownCharacterCount(family.repeated(100)).has_value());
    EXPECT_EQ(shownCharacterCount(family.repeated(101)), 101);

    chat::VantrelChatModelChoice a { QStringLiteral("m1"), QStringLiteral("Model One"), QStringLiteral("p"), {} };
    EXPECT_EQ(activeModelLabel({}, QStringLiteral("p/m1")), QStringLiteral("Vantrel 6.0"));
    EXPECT_EQ(activeModelLabel({ a }, QStringLiteral("other")), QStringLiteral("Vantrel 6.0"));
    EXPECT_EQ(activeModelLabel({ a }, QStringLiteral("p/m1")), QStringLiteral("Model One"));
}

TEST(ChatComposerSupport, ReturnKey)
{
    using namespace ChatComposerSupport;
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool preedit;
        ReturnKeyAction action;
    } cases[] = {
        { Qt::Key_Return, Qt::NoModifier, false, ReturnKeyAction::send },
        { Qt::Key_Return, Qt::ShiftModifier, false, ReturnKeyAction::insertNewline },
        { Qt::Key_Return, Qt::ControlModifier, false, ReturnKeyAction::send },
        { Qt::Key_Return, Qt::AltModifier | Qt::MetaModifier, false, ReturnKeyAction::send },
        { Qt::Key_Return, Qt::NoModifier, true, ReturnKeyAction::ordinary },
        { Qt::Key_Enter, Qt::KeypadModifier, false, ReturnKeyAction::ordinary },
        { Qt::Key_Return, Qt::KeypadModifier, false, ReturnKeyAction::ordinary },
        { Qt::Key_A, Qt::NoModifier, false, ReturnKeyAction::ordinary },
    };
    for (const auto &c : cases)
        EXPECT_EQ(returnKeyAction(c.key, c.modifiers, c.preedit), c.action) << c.key << " " << int(c.modifiers);
}

TEST(ChatComposerSupport, TextSyncLetsOutsideTextInWithoutEchoingTyping)
{
    ChatComposerSupport::TextSync sync;
    // Unfocused: every model change shows.
    EXPECT_EQ(sync.modelChanged(QStringLiteral("draft"), QString(), false), QStringLiteral("draft"));
    // Typing: the model gets what the view holds and the echo changes nothing.
    EXPECT_EQ(sync.viewEdited(QStringLiteral("hel")), QStringLiteral("hel"));
    EXPECT_EQ(sync.modelChanged(QStringLiteral("hel"), QStringLiteral("hel"), true), std::nullopt);
    // A late echo of an earlier keystroke does not overwrite newer typing.
    sync.viewEdited(QStringLiteral("hell"));
    EXPECT_EQ(sync.modelChanged(QStringLiteral("hell"), QStringLiteral("hello"), true), std::nullopt);
    // A dictation transcript set from outside while focused replaces the view text.
    EXPECT_EQ(sync.modelChanged(QStringLiteral("turn on the lights"), QStringLiteral("hell"), true),
        QStringLiteral("turn on the lights"));
    // An empty model clears the view.
    EXPECT_EQ(sync.modelChanged(QString(), QStringLiteral("hell"), true), QString());
}

TEST(ChatComposerSupport, PasteReadsTheMostPreferredRawFormat)
{
    using namespace ChatComposerSupport;
    QMimeData both;
    both.setData(QStringLiteral("image/tiff"), QByteArray("tiff-bytes"));
    both.setData(QStringLiteral("image/png"), QByteArray("png-bytes"));
    auto images = imageAttachments(both);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0],
        (ImageAttachment { "png-bytes", QStringLiteral("pasted-image-1.png"), QStringLiteral("image/png") }));

    QMimeData emptyPng;
    emptyPng.setData(QStringLiteral("image/png"), QByteArray());
    emptyPng.setData(QStringLiteral("image/tiff"), QByteArray("t"));
    images = imageAttachments(emptyPng);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].fileName, QStringLiteral("pasted-image-1.tiff"));

    QMimeData jpeg;
    jpeg.setData(QStringLiteral("image/jpeg"), QByteArray("j"));
    images = imageAttachments(jpeg);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].mimeType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(images[0].fileName, QStringLiteral("pasted-image-1.jpg"));

    // Any other image the clipboard holds arrives as PNG.
    QMimeData other;
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    other.setImageData(image);
    images = imageAttachments(other);
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].mimeType, QStringLiteral("image/png"));
    EXPECT_FALSE(QImage::fromData(images[0].data, "PNG").isNull());

    QMimeData textOnly;
    textOnly.setText(QStringLiteral("hi"));
    EXPECT_TRUE(imageAttachments(textOnly).isEmpty());
}

TEST(ChatComposerSupport, PastedImageFilesAreSizeCheckedBeforeReading)
{
    using namespace ChatComposerSupport;
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("Photo.JPG"));
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    const QString big = dir.filePath(QStringLiteral("big.png"));
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    for (const auto &[path, size] :
        { std::pair { photo, 10 }, std::pair { notes, 5 }, std::pair { big, 64 }, std::pair { empty, 0 } }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(photo), QUrl::fromLocalFile(notes), QUrl(QStringLiteral("https://x/y.png")),
        QUrl::fromLocalFile(big), QUrl::fromLocalFile(empty) });
    const auto references = imageFileReferences(mime);
    ASSERT_EQ(references.size(), 3);
    EXPECT_EQ(references[0].fileName, QStringLiteral("Photo.JPG"));
    EXPECT_EQ(references[0].mimeType, QStringLiteral("image/jpeg"));
    // A limit of 32 bytes: the 64-byte file is named, not read; the empty one is skipped.
    const auto loaded = runTask(loadImageFiles(references, 32));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->images.size(), 1);
    EXPECT_EQ(loaded->images[0].fileName, QStringLiteral("Photo.JPG"));
    EXPECT_EQ(loaded->tooLarge, QStringList { QStringLiteral("big.png") });
}

TEST(ChatComposerSupport, DropsTakeFilesElsePngData)
{
    using namespace ChatComposerSupport;
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")), QUrl(QStringLiteral("https://example.com/c")) });
    auto content = dropContent(files);
    EXPECT_EQ(content.files.size(), 2);
    EXPECT_TRUE(canAcceptDrop(files));

    QMimeData pngData;
    pngData.setData(QStringLiteral("image/png"), png());
    content = dropContent(pngData);
    EXPECT_TRUE(content.files.isEmpty());
    EXPECT_EQ(content.pngImage, png());

    QMimeData textOnly;
    textOnly.setText(QStringLiteral("words"));
    EXPECT_FALSE(canAcceptDrop(textOnly));
    EXPECT_FALSE(dropContent(textOnly).accepted());
}

TEST(ChatComposerSupport, PasteImageCommand)
{
    using namespace ChatComposerSupport;
    QMimeData none;
    EXPECT_EQ(clipboardImageForCommand(none).error, QStringLiteral("No image found in clipboard"));
    QMimeData badTiff;
    badTiff.setData(QStringLiteral("image/tiff"), QByteArray("not tiff"));
    EXPECT_EQ(clipboardImageForCommand(badTiff).error, QStringLiteral("Could not read clipboard image"));
    QMimeData both;
    both.setData(QStringLiteral("image/png"), QByteArray("as-is"));
    both.setData(QStringLiteral("image/tiff"), QByteArray("t"));
    EXPECT_EQ(clipboardImageForCommand(both).png, QByteArray("as-is"));
}

// ---- tool result lines ----

TEST(ChatToolResultLines, EightLinesShowAndCrLfIsOneBreak)
{
    QStringList eight;
    for (int i = 1; i <= 8; ++i)
        eight << QString::number(i);
    EXPECT_FALSE(ChatToolResultLines::isCollapsible(eight.join(QStringLiteral("\r\n"))));
    EXPECT_EQ(ChatToolResultLines::lines(eight.join(QStringLiteral("\r\n"))).size(), 8);
    const QString nine = eight.join(QLatin1Char('\n')) + QStringLiteral("\n9");
    EXPECT_TRUE(ChatToolResultLines::isCollapsible(nine));
    EXPECT_EQ(
        ChatToolResultLines::displayText(nine, false), eight.join(QLatin1Char('\n')) + QStringLiteral("\n\u2026"));
    EXPECT_EQ(ChatToolResultLines::displayText(nine, true), nine);
}

// ---- HTML artifacts ----

TEST(ChatHtmlArtifact, Detection)
{
    const QString body = QStringLiteral("<div>") + QString(100, QLatin1Char('x')) + QStringLiteral("</div>");
    auto found = ChatHtmlArtifact::detect(QStringLiteral("Before\n```HTML\n") + body + QStringLiteral("\n```abc"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->html, body);
    EXPECT_EQ(found->title, QStringLiteral("HTML Preview"));
    EXPECT_EQ(found->remainingText, QStringLiteral("Before\nbc"));
    // Exactly 100 characters are not enough; 101 with "<div" are.
    const QString hundred = QStringLiteral("<div>") + QString(95, QLatin1Char('y'));
    EXPECT_FALSE(ChatHtmlArtifact::detect(QStringLiteral("```html\n") + hundred + QStringLiteral("\n```")));
    EXPECT_TRUE(ChatHtmlArtifact::detect(QStringLiteral("```html\n") + hundred + QStringLiteral("z\n```")));
    // No <html, <body or <div; a space before the line feed; an unclosed block (streaming).
    EXPECT_FALSE(ChatHtmlArtifact::detect(
        QStringLiteral("```html\n<p>") + QString(120, QLatin1Char('p')) + QStringLiteral("\n```")));
    EXPECT_FALSE(ChatHtmlArtifact::detect(QStringLiteral("```html \n") + body + QStringLiteral("\n```")));
    EXPECT_FALSE(ChatHtmlArtifact::detect(QStringLiteral("```html\n") + body));
    // CR LF line ends stay out of the HTML; a title in capitals is found.
    const QString titled
        = QStringLiteral("<HTML><TITLE>Report</TITLE>") + QString(100, QLatin1Char('r')) + QStringLiteral("</HTML>");
    found = ChatHtmlArtifact::detect(QStringLiteral("```html\r\n") + titled + QStringLiteral("\r\n```\r\nafter"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->html, titled);
    EXPECT_EQ(found->title, QStringLiteral("Report"));
    EXPECT_EQ(found->remainingText, QStringLiteral("after"));
}

TEST(ChatHtmlArtifact, FileNames)
{
    EXPECT_EQ(ChatHtmlArtifact::fileName(QStringLiteral("HTML Preview")), QStringLiteral("HTML-Preview.html"));
    EXPECT_EQ(
        ChatHtmlArtifact::fileName(QStringLiteral("Sales: Q3/Q4 report!")), QStringLiteral("Sales-Q3Q4-report.html"));
    EXPECT_EQ(ChatHtmlArtifact::fileName(QString(60, QLatin1Char('a'))),
        QString(40, QLatin1Char('a')) + QStringLiteral(".html"));
    EXPECT_EQ(ChatHtmlArtifact::fileName(QStringLiteral("日本")), QStringLiteral("artifact.html"));
}

TEST(ChatHtmlArtifact, OpenWritesPrivatelyUnderUniqueNamesBeforeOpening)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("artifacts"));
    QList<QUrl> opened;
    const auto opener = [&](const QUrl &url) {
        // The file is complete when the browser is asked to open it.
        QFile file(url.toLocalFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("<html>é</html>"));
        opened.append(url);
        return true;
    };
    const auto first
        = ChatHtmlArtifact::openInBrowser(QStringLiteral("Report"), QStringLiteral("<html>é</html>"), opener, folder);
    const auto second
        = ChatHtmlArtifact::openInBrowser(QStringLiteral("Report"), QStringLiteral("<html>é</html>"), opener, folder);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(QFileInfo(*first).fileName().startsWith(QStringLiteral("Report-")));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(
        QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
        QFileDevice::Permissions());
    // A folder that cannot be made: nothing is opened.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(ChatHtmlArtifact::openInBrowser(
        QStringLiteral("x"), QStringLiteral("<html/>"), opener, dir.filePath(QStringLiteral("file/sub"))));
    EXPECT_EQ(opened.size(), 2);
}

// ---- bubble shape ----

TEST(ChatBubbleShape, TailGeometry)
{
    ChatBubbleShape shape;
    shape.tail = ChatBubbleShape::Tail::left;
    auto g = shape.tailGeometry(QRectF(0, 0, 200, 100));
    EXPECT_DOUBLE_EQ(g.baseY, 91);
    EXPECT_DOUBLE_EQ(g.baseH, 9);
    EXPECT_DOUBLE_EQ(g.topY, 82);
    EXPECT_DOUBLE_EQ(g.midY, 86.5);
    g = shape.tailGeometry(QRectF(0, 0, 200, 40));
    EXPECT_DOUBLE_EQ(g.baseH, 4);
    // The tip lies on the outer edge, 7 points outside the body.
    const QPainterPath left = shape.path(QRectF(0, 0, 200, 100));
    EXPECT_DOUBLE_EQ(left.boundingRect().left(), 0);
    EXPECT_TRUE(left.contains(QPointF(3, 86.5)));
    EXPECT_FALSE(left.contains(QPointF(3, 20)));
    shape.tail = ChatBubbleShape::Tail::right;
    const QPainterPath right = shape.path(QRectF(0, 0, 200, 100));
    EXPECT_TRUE(right.contains(QPointF(197, 86.5)));
    EXPECT_DOUBLE_EQ(shape.inset(0.25).insetAmount, 0.25);
    EXPECT_DOUBLE_EQ(shape.inset(0.25).path(QRectF(0, 0, 200, 100)).boundingRect().top(), 0.25);
}

TEST(ChatScrollSpring, ASpringThatSettlesAtTheEndWithoutMuchOvershoot)
{
    EXPECT_DOUBLE_EQ(ChatScrollSpring::progress(0), 0);
    EXPECT_DOUBLE_EQ(ChatScrollSpring::progress(1), 1);
    // A spring of these constants passes its rest point once and comes back: the peak is above
    // 1 by the damping's overshoot, exp(-zeta * pi / sqrt(1 - zeta^2)).
    const double zeta = ChatScrollSpring::dampingFraction;
    const double overshoot = std::exp(-zeta * M_PI / std::sqrt(1 - zeta * zeta));
    double peak = 0;
    double previous = 0;
    bool rising = true;
    for (int i = 1; i < 1000; ++i) {
        const double value = ChatScrollSpring::progress(i / 1000.0);
        if (rising && value < previous)
            rising = false;
        if (rising) {
            EXPECT_GE(value, previous) << i;
        }
        peak = std::max(peak, value);
        previous = value;
    }
    EXPECT_NEAR(peak, 1 + overshoot, 0.001);
    EXPECT_NEAR(ChatScrollSpring::progress(0.999), 1, 0.001) << "settled when the curve ends";
    // Halfway through the response time the list has covered most of the way.
    EXPECT_GT(ChatScrollSpring::progress(0.11 * 1000 / ChatScrollSpring::durationMs), 0.8);
    EXPECT_EQ(ChatScrollSpring::curve().valueForProgress(0.5), ChatScrollSpring::progress(0.5));
}
