#include "Vantrel/Chat/Widgets/HTMLArtifactCard.h"

#include "Vantrel/Chat/ChatHtmlArtifact.h"
#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Chat/Widgets/ChatGlyphs.h"
#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/Support/Widgets/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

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
        // Inactive: dimmed, still 4.5:1 on the card's dark bar.
        const QColor color = active ? QColor(Qt::white) : ChatTheme::white(1, 0.6);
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
        // The page's title, shortened at its end to the width it gets (a larger font leaves it
        // less); the whole title stays as the tooltip.
        auto *name = new ElidedLabel(title, Qt::ElideRight, this);
        name->setFont(ChatText::pixelFont(11));
        name->setToolTip(title);
        name->setMinimumWidth(20);
        QPalette p = name->palette();
        p.setColor(QPalette::WindowText, ChatTheme::white(1, 0.6));
        name->setPalette(p);
        row->addWidget(name, 1);
        QLabel *badge = ChatText::plainLabel(
            QStringLiteral("HTML"), ChatText::pixelFont(8, QFont::Bold), ChatTheme::white(1, 0.6), this);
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
        setFont(ChatText::monoFont(11));
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        QPalette p = palette();
        p.setColor(QPalette::Base, ChatTheme::white(0.08));
        p.setColor(QPalette::Text, ChatTheme::white(1, 0.7));
        setPalette(p);
        document()->setDocumentMargin(12);
        // Selected and copied like the chat's other text; a Tab stop only while the source
        // overflows, for the keys to scroll it. Read-only, it would stop Tab on nothing to do.
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFocusPolicy(Qt::ClickFocus);
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { setFocusPolicy(maximum > 0 ? Qt::StrongFocus : Qt::ClickFocus); });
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

} // namespace vantrel
