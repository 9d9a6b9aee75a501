#include "Vantrel/Chat/Widgets/ChatMessageWidgets.h"

#include "Vantrel/Chat/ChatBubbleShape.h"
#include "Vantrel/Chat/ChatHtmlArtifact.h"
#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/ChatVisibleMessages.h"
#include "Vantrel/Chat/Widgets/ChatGlyphs.h"
#include "VantrelChatUI/AssistantTextParser.h"
#include "VantrelChatUI/ToolResultTextFormatter.h"
#include "VantrelKit/ToolDisplay/ToolDisplayRegistry.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vantrel {

namespace {

using ChatText::plainLabel;

QFont monoFont(int pixels)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels);
    return font;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

constexpr int bubbleMaxWidth = 560;

} // namespace

// ---- cards ----

ChatCardFrame::ChatCardFrame(QWidget *parent)
    : QWidget(parent)
{
}

void ChatCardFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool dark = ChatTheme::isDark(palette());
    ChatPaint::roundedPanel(painter, QRectF(rect()), 12, dark ? ChatTheme::white(1, 0.05) : ChatTheme::white(0, 0.04),
        dark ? ChatTheme::white(1, 0.08) : ChatTheme::white(0, 0.08));
}

ToolCallCard::ToolCallCard(const chat::VantrelChatMessageContent &content, const QColor &textColor, QWidget *parent)
    : ChatCardFrame(parent)
{
    const auto summary
        = ToolDisplayRegistry::resolve(content.name.value_or(QStringLiteral("tool")), content.arguments, std::nullopt);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    layout->addWidget(plainLabel(
        summary.emoji + QLatin1Char(' ') + summary.title, ChatText::pixelFont(12, QFont::DemiBold), textColor, this));
    if (const auto line = summary.detailLine(); line && !line->isEmpty()) {
        QLabel *detail = plainLabel(*line, monoFont(11), withAlpha(textColor, 0.62), this);
        detail->setWordWrap(true);
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(detail);
    }
}

ToolResultCard::ToolResultCard(const QString &title, const QString &text, bool isUser,
    const std::optional<QString> &toolName, const QColor &textColor, QWidget *parent)
    : ChatCardFrame(parent)
    , m_formatted(chat::ToolResultTextFormatter::format(text, toolName))
{
    Q_UNUSED(isUser);
    if (m_formatted.isEmpty()) {
        hide();
        return;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(plainLabel(title, ChatText::pixelFont(12, QFont::DemiBold), textColor, this));
    m_text = plainLabel(QString(), monoFont(11), textColor, this);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_text);
    if (ChatToolResultLines::isCollapsible(m_formatted)) {
        m_toggle = new QToolButton(this);
        m_toggle->setAutoRaise(true);
        m_toggle->setCursor(Qt::PointingHandCursor);
        m_toggle->setFont(ChatText::pixelFont(11));
        QPalette p = m_toggle->palette();
        p.setColor(QPalette::ButtonText, withAlpha(textColor, 0.62));
        m_toggle->setPalette(p);
        connect(m_toggle, &QToolButton::clicked, this, &ToolResultCard::toggleExpanded);
        layout->addWidget(m_toggle, 0, Qt::AlignLeft);
    }
    refresh();
}

void ToolResultCard::toggleExpanded()
{
    m_expanded = !m_expanded;
    refresh();
}

void ToolResultCard::refresh()
{
    if (!m_text)
        return;
    m_text->setText(ChatToolResultLines::displayText(m_formatted, m_expanded));
    if (m_toggle)
        m_toggle->setText(m_expanded ? QStringLiteral("Show less") : QStringLiteral("Show full output"));
}

// ---- attachments ----

ChatAttachmentView::ChatAttachmentView(const chat::VantrelChatMessageContent &part, bool isUser, QWidget *parent)
    : QWidget(parent)
    , m_isUser(isUser)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QColor text = isUser ? QColor(Qt::white) : ChatColors::label(parent ? parent : this);
    if (const auto bytes = ChatVisibleMessages::attachmentImageBytes(part)) {
        QImage image;
        image.loadFromData(*bytes);
        const qreal dpr = devicePixelRatioF();
        const QSize fit = image.size().scaled(QSize(240, 240), Qt::KeepAspectRatio).boundedTo(image.size());
        QImage scaled = image.scaled(fit * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QImage rounded(scaled.size(), QImage::Format_ARGB32_Premultiplied);
        rounded.fill(Qt::transparent);
        {
            QPainter painter(&rounded);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rounded.rect()), 10 * dpr, 10 * dpr);
            painter.setClipPath(clip);
            painter.drawImage(0, 0, scaled);
        }
        QPixmap pixmap = QPixmap::fromImage(rounded);
        pixmap.setDevicePixelRatio(dpr);
        auto *imageLabel = new QLabel(this);
        imageLabel->setPixmap(pixmap);
        imageLabel->setFixedSize(fit);
        layout->addWidget(imageLabel);
        if (part.fileName && !part.fileName->isEmpty()) {
            QLabel *caption = plainLabel(*part.fileName, ChatText::pixelFont(11), withAlpha(text, 0.62), this);
            caption->setMaximumWidth(240);
            caption->setText(caption->fontMetrics().elidedText(*part.fileName, Qt::ElideMiddle, 240));
            layout->addWidget(caption);
        }
        m_showsImage = true;
        return;
    }
    layout->setContentsMargins(10, 10, 10, 10);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *clip = new QLabel(this);
    clip->setPixmap(ChatGlyphs::pixmap(QStringLiteral("paperclip"), 14, text, devicePixelRatioF()));
    row->addWidget(clip);
    row->addWidget(
        plainLabel(part.fileName.value_or(QStringLiteral("Attachment")), ChatText::pixelFont(12), text, this));
    row->addStretch(1);
    layout->addLayout(row);
}

void ChatAttachmentView::paintEvent(QPaintEvent *)
{
    if (m_showsImage)
        return;
    QPainter painter(this);
    ChatPaint::roundedPanel(painter, QRectF(rect()), 12,
        m_isUser ? ChatTheme::white(1, 0.2) : ChatTheme::white(0, 0.04), Qt::transparent, 0);
}

// ---- HTML artifact card ----

namespace {

QToolButton *chromeButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(ChatGlyphs::icon(symbol, 12, ChatTheme::white(1, 0.4), parent->devicePixelRatioF()));
    button->setIconSize(QSize(12, 12));
    button->setFixedSize(26, 26);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

class ArtifactToggle : public QToolButton
{
public:
    ArtifactToggle(const QString &symbol, const QString &label, QWidget *parent)
        : QToolButton(parent)
        , m_symbol(symbol)
    {
        setText(label);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setIconSize(QSize(10, 10));
        setFont(ChatText::pixelFont(10, QFont::Medium));
        setActive(false);
    }
    void setActive(bool active)
    {
        m_active = active;
        const QColor color = active ? QColor(Qt::white) : ChatTheme::white(1, 0.4);
        setIcon(ChatGlyphs::icon(m_symbol, 10, color, devicePixelRatioF()));
        QPalette p = palette();
        p.setColor(QPalette::ButtonText, color);
        setPalette(p);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (m_active) {
            QPainter painter(this);
            ChatPaint::roundedPanel(painter, QRectF(rect()), 5, ChatTheme::white(1, 0.1), Qt::transparent, 0);
        }
        QToolButton::paintEvent(event);
    }

private:
    QString m_symbol;
    bool m_active = false;
};

class ArtifactTitleBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ChatTheme::white(0.11));
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor dots[] = { QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64) };
        for (int i = 0; i < 3; ++i) {
            QColor c = dots[i];
            c.setAlphaF(0.7f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(c);
            painter.drawEllipse(QRectF(12 + i * 16, height() / 2.0 - 5, 10, 10));
        }
    }
};

class ArtifactAddressField : public QWidget
{
public:
    ArtifactAddressField(const QString &title, QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 5, 10, 5);
        row->setSpacing(6);
        auto *lock = new QLabel(this);
        lock->setPixmap(
            ChatGlyphs::pixmap(QStringLiteral("lock.fill"), 9, QColor(52, 199, 89, 178), devicePixelRatioF()));
        row->addWidget(lock);
        QLabel *name = plainLabel(title, ChatText::pixelFont(11), ChatTheme::white(1, 0.6), this);
        name->setMinimumWidth(20);
        row->addWidget(name, 1);
        QLabel *badge
            = plainLabel(QStringLiteral("HTML"), ChatText::pixelFont(8, QFont::Bold), ChatTheme::white(1, 0.6), this);
        badge->setContentsMargins(4, 1, 4, 1);
        badge->setAutoFillBackground(false);
        row->addWidget(badge);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ChatPaint::roundedPanel(painter, QRectF(rect()), 6, ChatTheme::white(1, 0.06), Qt::transparent, 0);
    }
};

class ArtifactOpenButton : public QToolButton
{
public:
    explicit ArtifactOpenButton(QWidget *parent)
        : QToolButton(parent)
    {
        setText(QStringLiteral("Open"));
        setToolTip(QStringLiteral("Open in browser"));
        setAccessibleName(QStringLiteral("Open in browser"));
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // A lighter blue than the system's: 4.5:1 on the card's dark grey.
        const QColor blue(90, 170, 255);
        setIcon(ChatGlyphs::icon(QStringLiteral("arrow.up.right.square"), 11, blue, devicePixelRatioF()));
        setIconSize(QSize(11, 11));
        setFont(ChatText::pixelFont(10, QFont::DemiBold));
        QPalette p = palette();
        p.setColor(QPalette::ButtonText, blue);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        ChatPaint::roundedPanel(painter, QRectF(rect()), 5, QColor(10, 132, 255, 31), Qt::transparent, 0);
        painter.end();
        QToolButton::paintEvent(event);
    }
};

class ArtifactCodeView : public QPlainTextEdit
{
public:
    ArtifactCodeView(const QString &html, QWidget *parent)
        : QPlainTextEdit(parent)
    {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setPlainText(html);
        setFont(monoFont(11));
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        QPalette p = palette();
        p.setColor(QPalette::Base, ChatTheme::white(0.08));
        p.setColor(QPalette::Text, ChatTheme::white(1, 0.7));
        setPalette(p);
        document()->setDocumentMargin(12);
    }
};

} // namespace

HTMLArtifactCard::HTMLArtifactCard(
    const QString &title, const QString &html, const ChatViewEnvironment *environment, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_html(html)
    , m_environment(environment)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto *bar = new ArtifactTitleBar(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12 + 3 * 16 + 2, 8, 12, 8);
    row->setSpacing(0);
    row->addWidget(new ArtifactAddressField(title, bar), 1);
    row->addSpacing(10);
    QToolButton *refresh = chromeButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), bar);
    row->addWidget(refresh);
    auto *preview = new ArtifactToggle(QStringLiteral("eye"), QStringLiteral("Preview"), bar);
    auto *code
        = new ArtifactToggle(QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("Code"), bar);
    m_previewToggle = preview;
    m_codeToggle = code;
    // Without a preview engine the card shows the source only, and no switch that does nothing.
    const bool canPreview = environment && environment->makeHtmlPreview;
    preview->setVisible(canPreview);
    code->setVisible(canPreview);
    if (!canPreview)
        m_mode = ViewMode::code;
    row->addWidget(preview);
    row->addWidget(code);
    auto *separator = new QWidget(bar);
    separator->setFixedSize(9, 16);
    row->addWidget(separator);
    auto *open = new ArtifactOpenButton(bar);
    row->addWidget(open);
    layout->addWidget(bar);
    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_contentLayout);
    connect(preview, &QToolButton::clicked, this, [this] { setMode(ViewMode::preview); });
    connect(code, &QToolButton::clicked, this, [this] { setMode(ViewMode::code); });
    connect(open, &QToolButton::clicked, this, [this] { openInBrowser(); });
    showContent();
}

void HTMLArtifactCard::setMode(ViewMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    showContent();
}

void HTMLArtifactCard::showContent()
{
    static_cast<ArtifactToggle *>(m_previewToggle)->setActive(m_mode == ViewMode::preview);
    static_cast<ArtifactToggle *>(m_codeToggle)->setActive(m_mode == ViewMode::code);
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    if (m_mode == ViewMode::preview && m_environment && m_environment->makeHtmlPreview)
        m_content = m_environment->makeHtmlPreview(m_html, m_environment->openUrl, this);
    if (!m_content) {
        // Without a preview engine the source stands in for the page.
        m_content = new ArtifactCodeView(m_html, this);
    }
    m_content->setFixedHeight(contentHeight);
    m_contentLayout->addWidget(m_content);
}

std::optional<QString> HTMLArtifactCard::openInBrowser()
{
    const ChatHtmlArtifact::UrlOpener opener
        = m_environment ? m_environment->openUrl : ChatHtmlArtifact::desktopOpener();
    return ChatHtmlArtifact::openInBrowser(
        m_title, m_html, opener, m_environment ? m_environment->artifactFolder : QString());
}

void HTMLArtifactCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(outline, ChatTheme::white(0.08));
    painter.setPen(QPen(ChatTheme::white(1, m_hovered ? 0.15 : 0.08), 1));
    painter.drawPath(outline);
}

void HTMLArtifactCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void HTMLArtifactCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

// ---- assistant text ----

ChatAssistantTextBody::ChatAssistantTextBody(
    chat::ChatMarkdownVariant variant, bool includesThinking, const ChatViewEnvironment *environment, QWidget *parent)
    : QWidget(parent)
    , m_variant(variant)
    , m_includesThinking(includesThinking)
    , m_environment(environment)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
}

void ChatAssistantTextBody::setText(const QString &text)
{
    if (text == m_text && (!m_segments.isEmpty() || m_artifact))
        return;
    m_text = text;
    const auto artifact = ChatHtmlArtifact::detect(text);
    const QString body = artifact ? artifact->remainingText : text;
    QList<chat::AssistantTextSegment> segments;
    if (!artifact || !body.isEmpty())
        segments = chat::AssistantTextParser::segments(body, m_includesThinking);
    // Segment views are reused in place while a reply streams; extra ones go.
    while (m_segments.size() > segments.size()) {
        delete m_segments.takeLast();
        m_segmentSources.removeLast();
    }
    const QColor color = ChatColors::label(this);
    for (int i = 0; i < segments.size(); ++i) {
        if (i == m_segments.size()) {
            auto *view = new ChatTextView(m_environment, this);
            view->setFillsWidth(m_fillsWidth);
            m_layout->insertWidget(i, view);
            m_segments.append(view);
            m_segmentSources.append(QString());
        }
        const bool italic = !artifact && segments[i].kind == chat::AssistantTextSegment::Kind::thinking;
        // While a reply streams only its last segment changes: the others keep their documents.
        const QString source = (italic ? QStringLiteral("i:") : QStringLiteral("r:")) + segments[i].text;
        if (m_segmentSources.at(i) == source)
            continue;
        m_segmentSources[i] = source;
        m_segments.at(i)->setMarkdown(segments[i].text, chat::ChatMarkdownContext::assistant, m_variant,
            ChatText::pixelFont(14, QFont::Normal, italic), color);
    }
    if (artifact && (!m_artifact || m_artifactHtml != artifact->html)) {
        delete m_artifact;
        m_artifact = new HTMLArtifactCard(artifact->title, artifact->html, m_environment, this);
        m_artifactHtml = artifact->html;
        m_layout->addWidget(m_artifact);
    } else if (!artifact && m_artifact) {
        delete m_artifact;
        m_artifact = nullptr;
        m_artifactHtml.clear();
    }
}

void ChatAssistantTextBody::setFillsWidth(bool fills)
{
    m_fillsWidth = fills;
    for (ChatTextView *view : std::as_const(m_segments))
        view->setFillsWidth(fills);
}

// ---- action buttons ----

ChatMessageActionButtons::ChatMessageActionButtons(
    const chat::VantrelChatMessage &message, const ChatViewEnvironment *environment, QWidget *parent)
    : QWidget(parent)
    , m_text(ChatVisibleMessages::messageText(message))
    , m_copy(new ChatIconButton(QStringLiteral("doc.on.doc"), 12, QStringLiteral("Copy message"), this))
    , m_read(new ChatIconButton(QStringLiteral("speaker.wave.2"), 12, QStringLiteral("Read aloud"), this))
    , m_readAloud(new ChatReadAloud(environment ? environment->speech : nullptr, this))
{
    // Under the bubble, on the chat's fixed dark background in both appearances.
    m_copy->setSymbol(QStringLiteral("doc.on.doc"), ChatTheme::white(1, 0.55));
    m_read->setSymbol(QStringLiteral("speaker.wave.2"), ChatTheme::white(1, 0.55));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_copy);
    row->addWidget(m_read);
    row->addStretch(1);
    connect(m_copy, &QToolButton::clicked, this, [this] { ChatClipboard::copyText(m_text); });
    connect(m_read, &QToolButton::clicked, this, [this] { m_readAloud->toggle(m_text); });
    connect(m_readAloud, &ChatReadAloud::isSpeakingChanged, this, &ChatMessageActionButtons::refreshReadAloud);
}

void ChatMessageActionButtons::refreshReadAloud(bool speaking)
{
    if (speaking) {
        m_read->setSymbol(QStringLiteral("speaker.slash.fill"), ChatColors::accent(this));
        m_read->setToolTipText(QStringLiteral("Stop reading"));
    } else {
        m_read->setSymbol(QStringLiteral("speaker.wave.2"), ChatTheme::white(1, 0.55));
        m_read->setToolTipText(QStringLiteral("Read aloud"));
    }
}

// ---- bubble ----

ChatMessageBubble::ChatMessageBubble(
    const chat::VantrelChatMessage &message, const ChatRowOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_isUser(ChatVisibleMessages::isUserRole(message.role))
    , m_userColor(options.userAccent.value_or(ChatTheme::defaultUserColor()))
{
    setMaximumWidth(bubbleMaxWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    build(message);
}

void ChatMessageBubble::build(const chat::VantrelChatMessage &message)
{
    const bool onboarding = m_options.style == ChatViewStyle::onboarding;
    const int tail = onboarding ? 7 : 0;
    const int outer = onboarding ? 8 : 0;
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    // The shadow and, in the onboarding style, the tail and its outer padding lie in the margins.
    if (m_isUser)
        layout->setContentsMargins(12 + 2, 10 + 1, 12 + tail + outer + 2, 10 + 4);
    else
        layout->setContentsMargins(12 + tail + outer + 2, 10 + 1, 12 + 2, 10 + 4);
    const QColor text = m_isUser ? QColor(Qt::white) : ChatColors::label(this);
    const int textWidth = bubbleMaxWidth - 24 - tail - outer - 4;
    const bool trace = m_options.showsAssistantTrace;
    const auto *environment = m_options.environment;

    for (const auto &attachment : ChatVisibleMessages::inlineAttachments(message))
        layout->addWidget(new ChatAttachmentView(attachment, m_isUser, this), 0, Qt::AlignLeft);

    const QString primary = ChatVisibleMessages::primaryText(message);
    if (ChatVisibleMessages::isToolResultRole(message.role) && trace) {
        if (!primary.isEmpty()) {
            layout->addWidget(new ToolResultCard(
                ChatVisibleMessages::toolTitle(message.toolName), primary, m_isUser, message.toolName, text, this));
        }
    } else if (m_isUser) {
        if (!primary.isEmpty()) {
            auto *view = new ChatTextView(environment, this);
            view->setMaximumTextWidth(textWidth);
            QFont font = QApplication::font();
            font.setPixelSize(14);
            view->setMarkdown(primary, chat::ChatMarkdownContext::user, m_options.markdownVariant, font, text);
            layout->addWidget(view);
        }
    } else {
        auto *body = new ChatAssistantTextBody(m_options.markdownVariant, trace, environment, this);
        body->setText(primary);
        if (body->segmentCount() > 0 || body->hasArtifact())
            layout->addWidget(body);
        else
            delete body;
    }
    if (trace) {
        for (const auto &call : ChatVisibleMessages::toolCalls(message))
            layout->addWidget(new ToolCallCard(call, text, this));
        for (const auto &result : ChatVisibleMessages::inlineToolResults(message)) {
            auto *card = new ToolResultCard(ChatVisibleMessages::toolTitle(result.name),
                result.text.value_or(QString()), m_isUser, result.name, text, this);
            if (card->isEmptyResult())
                delete card;
            else
                layout->addWidget(card);
        }
    }
}

void ChatMessageBubble::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void ChatMessageBubble::paintEvent(QPaintEvent *event)
{
    // Painted straight into the exposed part: a cached picture of the whole bubble costs a
    // full-size fill and rasterisation for every new row, and most of a tall bubble is never
    // on screen at once.
    QPainter painter(this);
    painter.setClipRect(event->rect());
    paintChrome(painter, ChatTheme::isDark(palette()));
}

void ChatMessageBubble::paintChrome(QPainter &painter, bool dark) const
{
    const bool onboarding = m_options.style == ChatViewStyle::onboarding;
    const int outer = onboarding ? 8 : 0;
    QRectF area = QRectF(rect()).adjusted(2, 1, -2, -4);
    if (m_isUser)
        area.setRight(area.right() - outer);
    else
        area.setLeft(area.left() + outer);
    ChatBubbleShape shape;
    shape.tail = onboarding ? (m_isUser ? ChatBubbleShape::Tail::right : ChatBubbleShape::Tail::left)
                            : ChatBubbleShape::Tail::none;
    const QPainterPath outline = shape.path(area);

    painter.setRenderHint(QPainter::Antialiasing);
    QColor shadow = m_isUser ? m_userColor : QColor(0, 0, 0);
    shadow.setAlphaF(m_isUser ? 0.3f : (onboarding ? 0.28f : 0.2f));
    const qreal shadowRadius = m_isUser ? 5 : 3;
    const QPointF shadowOffset(0, m_isUser ? 2 : 1);
    if (shape.tail == ChatBubbleShape::Tail::none)
        ChatPaint::softShadowRoundedRect(painter, area, shape.cornerRadius, shadow, shadowRadius, shadowOffset);
    else
        ChatPaint::softShadow(painter, outline, shadow, shadowRadius, shadowOffset);
    if (m_isUser) {
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, m_userColor);
        gradient.setColorAt(1, ChatTheme::darkened(m_userColor, 0.12));
        painter.fillPath(outline, gradient);
    } else {
        painter.fillPath(
            outline, onboarding ? ChatTheme::onboardingAssistantBubble(dark) : ChatTheme::assistantBubble(dark));
    }
    double borderAlpha = 0.1;
    double borderWidth = 0.5;
    if (m_isUser)
        borderAlpha = 0.18;
    else if (onboarding) {
        borderAlpha = 0.12;
        borderWidth = 0.8;
    }
    painter.setPen(QPen(ChatTheme::white(1, borderAlpha), borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape.inset(borderWidth / 2).path(area));
}

// ---- row ----

ChatMessageRow::ChatMessageRow(const chat::VantrelChatMessage &message, const ChatRowOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_options(options)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    build();
}

void ChatMessageRow::setMessage(const chat::VantrelChatMessage &message)
{
    const bool same = message.role == m_message.role && message.content == m_message.content
        && message.toolName == m_message.toolName;
    m_message = message;
    if (same)
        return;
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        delete item->layout();
        delete item;
    }
    m_actions = nullptr;
    m_actionsSpace = nullptr;
    m_hasActions = false;
    build();
}

void ChatMessageRow::build()
{
    m_bubble = new ChatMessageBubble(m_message, m_options, this);
    auto *bubbleRow = new QHBoxLayout;
    bubbleRow->setContentsMargins(0, 0, 0, 0);
    if (m_bubble->isUser()) {
        bubbleRow->addStretch(1);
        bubbleRow->addWidget(m_bubble);
    } else {
        bubbleRow->addWidget(m_bubble);
        bubbleRow->addStretch(1);
    }
    m_layout->addLayout(bubbleRow);
    if (m_bubble->isUser() || ChatVisibleMessages::messageText(m_message).isEmpty())
        return;
    // The buttons keep their room while hidden, so hovering never moves the list. The list
    // builds rows as it scrolls: until the pointer first comes, an empty space of their height
    // stands in for them.
    m_hasActions = true;
    // (An empty space gets no spacing before it: the spacing is part of its height.)
    m_actionsSpace
        = new QSpacerItem(0, actionButtonsHeight() + m_layout->spacing(), QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_layout->addItem(m_actionsSpace);
    if (m_hovered)
        actionButtons();
}

int ChatMessageRow::actionButtonsHeight()
{
    static const int height = [] {
        chat::VantrelChatMessage message;
        message.role = QStringLiteral("assistant");
        const ChatMessageActionButtons probe(message, nullptr);
        return probe.sizeHint().height();
    }();
    return height;
}

ChatMessageActionButtons *ChatMessageRow::actionButtons()
{
    if (m_actions || !m_hasActions)
        return m_actions;
    m_actions = new ChatMessageActionButtons(m_message, m_options.environment, this);
    QSizePolicy keep = m_actions->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_actions->setSizePolicy(keep);
    m_actions->setVisible(m_hovered);
    connect(m_actions->readAloud(), &ChatReadAloud::isSpeakingChanged, this,
        [this](bool speaking) { m_actions->setVisible(m_hovered || speaking); });
    const int at = m_layout->indexOf(m_actionsSpace);
    m_layout->removeItem(m_actionsSpace);
    delete m_actionsSpace;
    m_actionsSpace = nullptr;
    m_layout->insertWidget(at, m_actions);
    return m_actions;
}

bool ChatMessageRow::isReadingAloud() const
{
    return m_actions && m_actions->readAloud()->isSpeaking();
}

void ChatMessageRow::setHovered(bool hovered)
{
    m_hovered = hovered;
    if (hovered)
        actionButtons();
    if (m_actions)
        m_actions->setVisible(hovered || m_actions->readAloud()->isSpeaking());
}

void ChatMessageRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void ChatMessageRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

} // namespace vantrel
