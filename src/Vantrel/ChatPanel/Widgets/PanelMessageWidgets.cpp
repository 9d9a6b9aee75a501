#include "Vantrel/ChatPanel/Widgets/PanelMessageWidgets.h"

#include "Vantrel/Support/TextScale.h"

#include "Vantrel/Chat/ChatReadAloud.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/ChatPanel/Widgets/PanelGlyphs.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/Widgets/BreakAnywhereLabel.h"
#include "Vantrel/Support/Widgets/PlainTextLines.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vantrel {

using chat::VantrelChatMessage;

// ---- style ----

namespace PanelStyle {

QColor white(qreal alpha)
{
    QColor c(Qt::white);
    c.setAlphaF(float(alpha));
    return c;
}

QColor black(qreal alpha)
{
    QColor c(Qt::black);
    c.setAlphaF(float(alpha));
    return c;
}

QColor accent()
{
    return VantrelTheme::accent();
}

QColor primaryText()
{
    return VantrelTheme::textPrimary();
}

QColor secondaryText()
{
    return VantrelTheme::textSecondary();
}

QColor tertiaryText()
{
    return VantrelTheme::textMuted();
}

QColor codeText()
{
    QColor green(0x34, 0xc7, 0x59);
    green.setAlphaF(0.9f);
    return green;
}

QFont font(int pixels, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(TextScale::pixels(pixels));
    f.setWeight(weight);
    return f;
}

QFont monospaceFont(int pixels, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(TextScale::pixels(pixels));
    f.setWeight(weight);
    return f;
}

QToolButton *iconButton(
    const QString &symbol, int glyphSize, const QColor &color, const QString &toolTip, QWidget *parent, int frameSize)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(PanelGlyphs::icon(symbol, glyphSize, color));
    button->setIconSize(QSize(glyphSize, glyphSize));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip.isEmpty() ? symbol : toolTip);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    if (frameSize > 0)
        button->setFixedSize(frameSize, frameSize);
    return button;
}

void openLink(const QString &link, const std::function<void(const QUrl &)> &opener)
{
    if (!PanelChatLogic::isAllowedLinkTarget(link) || !opener)
        return;
    opener(QUrl(link, QUrl::StrictMode));
}

} // namespace PanelStyle

namespace {

// A wrapped text that is no wider than its text needs, up to the width its owner allows; a word
// longer than a line (an address, a path) breaks where the line ends instead of being cut.
class PanelTextLabel : public BreakAnywhereLabel
{
public:
    PanelTextLabel(const QString &text, Qt::TextFormat format, const QFont &font, const QColor &color, QWidget *parent)
        : BreakAnywhereLabel(QString(), parent)
    {
        setTextFormat(format);
        setFont(font);
        setWordWrap(true);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::Text, color);
        p.setColor(QPalette::Link, PanelStyle::accent());
        setPalette(p);
        setText(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QTextDocument doc;
        doc.setDefaultFont(font);
        doc.setDocumentMargin(0);
        if (format == Qt::RichText)
            doc.setHtml(text);
        else
            doc.setPlainText(text);
        m_idealWidth = int(std::ceil(doc.idealWidth())) + 2;
    }

    void setMaximumTextWidth(int width)
    {
        width = std::max(40, width);
        if (width == m_maxWidth)
            return;
        m_maxWidth = width;
        updateGeometry();
    }
    int textWidth() const { return std::min(m_idealWidth, m_maxWidth); }
    QSize sizeHint() const override
    {
        const int w = textWidth();
        return { w, heightForWidth(w) };
    }
    QSize minimumSizeHint() const override { return { std::min(textWidth(), 40), heightForWidth(textWidth()) }; }

private:
    int m_idealWidth = 0;
    int m_maxWidth = 300;
};

// A rounded card behind a bubble's text element.
class BubbleFrame : public QWidget
{
public:
    BubbleFrame(bool user, QWidget *parent)
        : QWidget(parent)
        , m_user(user)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_user) {
            QColor fill = PanelStyle::accent();
            fill.setAlphaF(0.85f);
            ChatPaint::roundedPanel(painter, r, 16, fill, Qt::transparent, 0);
        } else {
            ChatPaint::roundedPanel(painter, r, 16, PanelStyle::white(0.08), PanelStyle::white(0.06), 1);
        }
    }

private:
    bool m_user;
};

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

QPixmap roundedImage(const QImage &image)
{
    const QSize shown = image.size().scaled(QSize(200, 200).boundedTo(image.size()), Qt::KeepAspectRatio);
    const qreal dpr = 2.0;
    QPixmap out(shown * dpr);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(shown * dpr)), 12 * dpr, 12 * dpr);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(shown * dpr)), image);
    painter.end();
    out.setDevicePixelRatio(dpr);
    return out;
}

} // namespace

// ---- typing indicator ----

PanelTypingIndicator::PanelTypingIndicator(QWidget *parent, int stepMs)
    : QWidget(parent)
    , m_dots(new TypingDots(TypingDots::Highlight::grow, PanelStyle::secondaryText(), stepMs, false, this))
{
    setAccessibleName(QStringLiteral("Typing"));
    // The card: the dots padded 16 × 12 (the dots' own box holds a grown dot's overhang).
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 11, 15, 11);
    layout->addWidget(m_dots);
    connect(m_dots, &TypingDots::activeDotChanged, this, &PanelTypingIndicator::dotIndexChanged);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int PanelTypingIndicator::dotIndex() const
{
    return m_dots->activeDot();
}

bool PanelTypingIndicator::isAnimating() const
{
    return m_dots->isRunning();
}

qreal PanelTypingIndicator::dotScale(int index) const
{
    return m_dots->dotScale(index);
}

qreal PanelTypingIndicator::dotOpacity(int index) const
{
    return m_dots->dotOpacity(index);
}

void PanelTypingIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    ChatPaint::roundedPanel(painter, card, 16, PanelStyle::white(0.08), PanelStyle::white(0.06), 1);
}

// ---- code block ----

PanelCodeBlock::PanelCodeBlock(const PanelChatLogic::TextPart &part, QWidget *parent)
    : QWidget(parent)
    , m_text(part.text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("codeHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#codeHeader { background: rgba(0,0,0,77); }"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 4, 10, 4);
    m_language = new QLabel(part.language.value_or(QStringLiteral("code")), header);
    m_language->setTextFormat(Qt::PlainText);
    m_language->setFont(PanelStyle::monospaceFont(10, QFont::Medium));
    setTextColor(m_language, PanelStyle::tertiaryText());
    row->addWidget(m_language);
    row->addStretch(1);
    m_copy = PanelStyle::iconButton(
        QStringLiteral("doc.on.doc"), 10, PanelStyle::tertiaryText(), QStringLiteral("Copy code"), header);
    connect(m_copy, &QToolButton::clicked, this, [this] { ChatClipboard::copyText(m_text); });
    row->addWidget(m_copy);
    layout->addWidget(header);

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("codeBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("#codeBody { background: rgba(0,0,0,51); }"));
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(10, 10, 10, 10);
    // A line wider than the panel wraps, at its spaces where it has them and else where the
    // line ends (a long word of code), as in the chat's bubbles: kept whole, or wrapped only at
    // spaces, its end was cut at the block's edge, where nothing scrolls.
    m_code = new BreakAnywhereLabel(m_text, body);
    m_code->setFont(PanelStyle::monospaceFont(12));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_code->setMinimumWidth(40);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    m_code->setSizePolicy(policy);
    setTextColor(m_code, PanelStyle::codeText());
    bodyLayout->addWidget(m_code);
    layout->addWidget(body);
}

QString PanelCodeBlock::languageLabel() const
{
    return m_language->text();
}

void PanelCodeBlock::paintEvent(QPaintEvent *)
{
    // The children paint the backgrounds; the rounded clip is drawn as a mask-like border.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outer;
    outer.addRect(QRectF(rect()));
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setPen(QPen(PanelStyle::white(0.08), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(inner);
}

// ---- message bubble ----

PanelMessageBubble::PanelMessageBubble(VantrelChatMessage message, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_actions(std::move(actions))
    , m_isUser(PanelChatLogic::isUserMessage(m_message))
{
    auto *outer = new QVBoxLayout(this);
    // Replies keep room below for the action bar their hover shows.
    outer->setContentsMargins(0, 0, 0, m_isUser ? 0 : 12);
    outer->setSpacing(2);

    auto *row = new QHBoxLayout();
    m_row = row;
    row->setSpacing(0);
    m_bubbleColumn = new QWidget(this);
    m_column = new QVBoxLayout(m_bubbleColumn);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    const Qt::Alignment side = m_isUser ? Qt::AlignRight : Qt::AlignLeft;
    for (const auto &part : PanelChatLogic::imageContents(m_message)) {
        const auto data = PanelChatLogic::imageData(part);
        if (!data)
            continue;
        const QImage image = QImage::fromData(*data);
        if (image.isNull())
            continue;
        auto *label = new QLabel(m_bubbleColumn);
        label->setPixmap(roundedImage(image));
        m_column->addWidget(label, 0, side);
        ++m_imageCount;
    }
    if (m_isUser) {
        row->addSpacing(40);
        row->addStretch(1);
        row->addWidget(m_bubbleColumn, 0, Qt::AlignBottom);
    } else {
        row->addWidget(m_bubbleColumn, 0, Qt::AlignBottom);
        row->addStretch(1);
        row->addSpacing(40);
    }
    outer->addLayout(row);

    if (m_message.timestamp && !PanelChatLogic::isTypingIndicator(m_message)) {
        m_time = new QLabel(PanelChatLogic::timeLabel(*m_message.timestamp), this);
        m_time->setFont(PanelStyle::font(10));
        m_time->setContentsMargins(16, 2, 16, 0);
        setTextColor(m_time, PanelStyle::tertiaryText());
        outer->addWidget(m_time, 0, side);
    }
    buildTextElement();

    if (!m_isUser) {
        m_actionBar = new QWidget(this);
        m_actionBar->setObjectName(QStringLiteral("panelActionBar"));
        m_actionBar->setAttribute(Qt::WA_StyledBackground);
        m_actionBar->setStyleSheet(
            QStringLiteral("#panelActionBar { background: rgba(0,0,0,128); border-radius: 8px; }"));
        auto *bar = new QHBoxLayout(m_actionBar);
        bar->setContentsMargins(6, 6, 6, 6);
        bar->setSpacing(8);
        auto *copy = PanelStyle::iconButton(
            QStringLiteral("doc.on.doc"), 10, PanelStyle::secondaryText(), QStringLiteral("Copy message"), m_actionBar);
        connect(copy, &QToolButton::clicked, this,
            [this] { ChatClipboard::copyText(PanelChatLogic::displayText(m_message)); });
        bar->addWidget(copy);
        m_readAloudButton = PanelStyle::iconButton(QStringLiteral("speaker.wave.2"), 10, PanelStyle::secondaryText(),
            QStringLiteral("Read aloud"), m_actionBar);
        connect(m_readAloudButton, &QToolButton::clicked, this, &PanelMessageBubble::toggleReadAloud);
        bar->addWidget(m_readAloudButton);
        if (m_actions.onRegenerate) {
            auto *regenerate = PanelStyle::iconButton(QStringLiteral("arrow.clockwise"), 10,
                PanelStyle::secondaryText(), QStringLiteral("Regenerate response"), m_actionBar);
            connect(regenerate, &QToolButton::clicked, this, [this] { m_actions.onRegenerate(); });
            bar->addWidget(regenerate);
        }
        if (m_actions.onRetry) {
            auto *retry = PanelStyle::iconButton(QStringLiteral("arrow.counterclockwise"), 10,
                PanelStyle::secondaryText(), QStringLiteral("Retry"), m_actionBar);
            connect(retry, &QToolButton::clicked, this, [this] { m_actions.onRetry(); });
            bar->addWidget(retry);
        }
        m_actionBar->adjustSize();
        m_actionBar->hide();
    }
}

PanelMessageBubble::~PanelMessageBubble() = default;

bool PanelMessageBubble::drawsLike(const VantrelChatMessage &other) const
{
    if (other.id != m_message.id || other.role != m_message.role || other.timestamp != m_message.timestamp
        || other.content.size() != m_message.content.size())
        return false;
    for (qsizetype i = 0; i < other.content.size(); ++i) {
        const auto &a = other.content.at(i);
        const auto &b = m_message.content.at(i);
        if (a.text != b.text || a.type != b.type || a.mimeType != b.mimeType || a.content != b.content)
            return false;
    }
    return true;
}

void PanelMessageBubble::buildTextElement()
{
    if (m_textElement) {
        m_column->removeWidget(m_textElement);
        // Its label may be the one being double-clicked: deleted later, hidden now.
        m_textElement->hide();
        m_textElement->deleteLater();
        m_textElement = nullptr;
    }
    m_userLabel = nullptr;
    m_editor = nullptr;
    const QString text = PanelChatLogic::displayText(m_message);
    QWidget *element = nullptr;
    if (m_editing && m_editText) {
        element = buildEditor(*m_editText);
    } else if (text.isEmpty()) {
        return;
    } else if (m_isUser) {
        auto *frame = new BubbleFrame(true, m_bubbleColumn);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(14, 9, 14, 9);
        auto *label = new PanelTextLabel(text, Qt::PlainText, PanelStyle::font(14), Qt::white, frame);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->installEventFilter(this);
        m_userLabel = label;
        layout->addWidget(label);
        element = frame;
    } else if (PanelChatLogic::isJSONError(m_message)) {
        auto *frame = new BubbleFrame(false, m_bubbleColumn);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(14, 9, 14, 9);
        layout->setSpacing(6);
        layout->addWidget(
            new PanelTextLabel(text, Qt::PlainText, PanelStyle::font(14), PanelStyle::primaryText(), frame));
        if (m_actions.onRegenerate) {
            auto *retry = new QToolButton(frame);
            retry->setAutoRaise(true);
            retry->setCursor(Qt::PointingHandCursor);
            retry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            retry->setIcon(PanelGlyphs::icon(QStringLiteral("arrow.clockwise"), 11, PanelStyle::secondaryText()));
            retry->setIconSize(QSize(11, 11));
            retry->setText(QStringLiteral("Retry"));
            retry->setFont(PanelStyle::font(12, QFont::Medium));
            retry->setStyleSheet(
                QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; color: %1; }")
                    .arg(PanelStyle::secondaryText().name()));
            connect(retry, &QToolButton::clicked, this, [this] { m_actions.onRegenerate(); });
            layout->addWidget(retry, 0, Qt::AlignLeft);
        }
        element = frame;
    } else {
        element = buildReply(text);
    }
    m_textElement = element;
    // A reply with code takes the row's width (less the 40 points kept free) by stretching, at
    // any width: a minimum set from the bubble's own width kept it from ever getting narrower,
    // and the code's ends went past the panel's edge once the panel was.
    const bool fills = element->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding;
    m_column->addWidget(element, 0, m_isUser ? Qt::AlignRight : (fills ? Qt::Alignment() : Qt::AlignLeft));
    if (!m_isUser) {
        m_row->setStretch(0, fills ? 1 : 0);
        m_row->setStretch(1, fills ? 0 : 1);
    }
    resizeEvent(nullptr);
}

QWidget *PanelMessageBubble::buildReply(const QString &text)
{
    auto *frame = new BubbleFrame(false, m_bubbleColumn);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 9, 14, 9);
    layout->setSpacing(8);
    const QString linkColor = PanelStyle::accent().name();
    const auto addProse = [&](const QString &prose, bool tinted) {
        auto *label = new PanelTextLabel(PanelChatLogic::inlineMarkdownHtml(prose, tinted ? linkColor : QString()),
            Qt::RichText, PanelStyle::font(14), PanelStyle::primaryText(), frame);
        // Its links are Tab stops of their own (Enter opens one); a text without links is none.
        Qt::TextInteractionFlags flags = Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse;
        if (!label->links().isEmpty())
            flags |= Qt::LinksAccessibleByKeyboard;
        label->setTextInteractionFlags(flags);
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, this,
            [this](const QString &link) { PanelStyle::openLink(link, m_actions.openUrl); });
        layout->addWidget(label);
    };
    switch (PanelChatLogic::contentKind(text)) {
    case PanelChatLogic::ContentKind::codeBlocks:
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        for (const PanelChatLogic::TextPart &part : PanelChatLogic::splitCodeBlocks(text)) {
            if (part.isCode)
                layout->addWidget(new PanelCodeBlock(part, frame));
            else
                addProse(part.text, true);
        }
        break;
    case PanelChatLogic::ContentKind::linkedText:
        addProse(text, true);
        break;
    case PanelChatLogic::ContentKind::plainText:
        addProse(text, true);
        break;
    }
    return frame;
}

QWidget *PanelMessageBubble::buildEditor(const QString &text)
{
    auto *frame = new BubbleFrame(m_isUser, m_bubbleColumn);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(14, 9, 14, 9);
    layout->setSpacing(6);
    m_editor = new QPlainTextEdit(frame);
    m_editor->setPlaceholderText(QStringLiteral("Edit message\u2026"));
    // Qt gives a reader a line edit's placeholder, not a text area's.
    m_editor->setAccessibleDescription(m_editor->placeholderText());
    m_editor->setPlainText(text);
    m_editor->setFont(PanelStyle::font(14));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette editorPalette = m_editor->palette();
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    editorPalette.setColor(QPalette::Window, Qt::transparent);
    editorPalette.setColor(QPalette::Text, Qt::white);
    editorPalette.setColor(QPalette::PlaceholderText, PanelStyle::white(0.6));
    m_editor->setPalette(editorPalette);
    m_editor->viewport()->setPalette(editorPalette);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->document()->setDocumentMargin(0);
    const auto fit = [editor = m_editor] {
        const int lines = std::clamp(int(editor->document()->size().height()), 1, 8);
        // Never shorter than its lines need (more than the metrics give at a fractional scale).
        editor->setFixedHeight(
            std::max(lines * editor->fontMetrics().lineSpacing() + 6, PlainTextLines::heightFor(editor, lines)));
    };
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this, fit] {
        fit();
        if (m_actions.onEditTextChanged)
            m_actions.onEditTextChanged(m_editor->toPlainText());
    });
    fit();
    layout->addWidget(m_editor);
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    const auto textButton = [frame](const QString &title, const QFont &font, const QColor &color) {
        auto *button = new QPushButton(title, frame);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(font);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                                  .arg(color.name(QColor::HexArgb)));
        return button;
    };
    // White as Save is (set apart by weight): faded white on the bubble's blue is below 4.5:1.
    auto *cancel = textButton(QStringLiteral("Cancel"), PanelStyle::font(11), Qt::white);
    auto *save = textButton(QStringLiteral("Save && Resend"), PanelStyle::font(11, QFont::DemiBold), Qt::white);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_actions.onCancelEdit)
            m_actions.onCancelEdit();
    });
    connect(save, &QPushButton::clicked, this, [this] {
        if (m_actions.onSaveEdit)
            m_actions.onSaveEdit();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    m_editor->setFocus();
    return frame;
}

void PanelMessageBubble::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    updateActionBar();
}

void PanelMessageBubble::setEditing(bool editing, const std::optional<QString> &editText)
{
    const bool showsEditor = m_editing && m_editText.has_value();
    const bool willShowEditor = editing && editText.has_value();
    m_editing = editing;
    m_editText = editText;
    if (showsEditor != willShowEditor)
        buildTextElement();
}

void PanelMessageBubble::updateActionBar()
{
    if (!m_actionBar)
        return;
    if (m_hovered) {
        placeActionBar();
        m_actionBar->show();
        m_actionBar->raise();
    } else {
        m_actionBar->hide();
    }
}

void PanelMessageBubble::placeActionBar()
{
    if (!m_actionBar)
        return;
    m_actionBar->adjustSize();
    const QRect column = m_bubbleColumn->geometry();
    m_actionBar->move(column.left(), std::min(column.bottom() + 3, height() - m_actionBar->height()));
}

QToolButton *PanelMessageBubble::actionButton(const QString &toolTip) const
{
    if (!m_actionBar)
        return nullptr;
    for (QToolButton *button : m_actionBar->findChildren<QToolButton *>()) {
        if (button->toolTip() == toolTip)
            return button;
    }
    return nullptr;
}

QString PanelMessageBubble::shownText() const
{
    return PanelChatLogic::displayText(m_message);
}

bool PanelMessageBubble::isSpeaking() const
{
    return m_readAloud && m_readAloud->isSpeaking();
}

void PanelMessageBubble::toggleReadAloud()
{
    if (!m_readAloud) {
        m_readAloud = new ChatReadAloud(m_actions.speech, this);
        connect(m_readAloud, &ChatReadAloud::isSpeakingChanged, this, [this](bool speaking) {
            if (!m_readAloudButton)
                return;
            m_readAloudButton->setIcon(
                PanelGlyphs::icon(speaking ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2"),
                    10, speaking ? PanelStyle::accent() : PanelStyle::secondaryText()));
            m_readAloudButton->setToolTip(speaking ? QStringLiteral("Stop reading") : QStringLiteral("Read aloud"));
        });
    }
    m_readAloud->toggle(PanelChatLogic::displayText(m_message));
}

void PanelMessageBubble::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    Q_EMIT hoverChanged(true);
}

void PanelMessageBubble::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    Q_EMIT hoverChanged(false);
}

void PanelMessageBubble::resizeEvent(QResizeEvent *event)
{
    if (event)
        QWidget::resizeEvent(event);
    // Text wraps at the row's width less the 40 points kept free and the bubble's padding.
    const int textWidth = std::max(60, width() - 40 - 28);
    for (QLabel *label : m_bubbleColumn->findChildren<QLabel *>()) {
        if (auto *text = dynamic_cast<PanelTextLabel *>(label))
            text->setMaximumTextWidth(textWidth);
    }
    placeActionBar();
}

bool PanelMessageBubble::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_userLabel && event->type() == QEvent::MouseButtonDblClick && m_actions.onStartEdit) {
        m_actions.onStartEdit();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantrel
