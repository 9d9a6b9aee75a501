#include "Vantrel/MainWindow/Widgets/VantrelHomeView.h"

#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"
#include "Vantrel/Config/ConfigStore.h"
#include "Vantrel/MainWindow/VantrelHomeRules.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/HomeAttachmentChip.h"
#include "Vantrel/MainWindow/Widgets/MainWindowGlyphs.h"
#include "Vantrel/MainWindow/Widgets/VantrelGridPattern.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Support/ColorAlpha.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/OpaqueCardRegion.h"
#include "Vantrel/Support/Widgets/PlainTextLines.h"
#include "Vantrel/Support/Widgets/StaticTextLine.h"

#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vantrel {

namespace {

constexpr qreal composerRadius = 16;
constexpr qreal quickActionRadius = 12;

// The composer's text: Return sends (Shift or Alt+Return adds a line break at the end), it
// grows from one to eight lines, and it leaves file drags to the card around it.
class HomeTextArea : public QPlainTextEdit
{
public:
    HomeTextArea(std::function<void()> send, QWidget *parent)
        : QPlainTextEdit(parent)
        , m_send(std::move(send))
    {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFont(ChatText::pixelFont(15));
        setPlaceholderText(VantrelHomeRules::placeholder);
        // Qt gives a reader a line edit's placeholder, not a text area's.
        setAccessibleDescription(VantrelHomeRules::placeholder);
        setTabChangesFocus(true);
        document()->setDocumentMargin(1);
        QPalette p = palette();
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, Qt::white);
        p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 115));
        setPalette(p);
        viewport()->setAutoFillBackground(false);
        connect(document(), &QTextDocument::contentsChanged, this, [this] { updateHeight(); });
        updateHeight();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) {
                QTextCursor cursor(document());
                cursor.movePosition(QTextCursor::End);
                cursor.insertText(QStringLiteral("\n"));
                setTextCursor(cursor);
            } else {
                m_send();
            }
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    // Files dropped here go to the card, which attaches them.
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasUrls() || event->mimeData()->hasImage()) {
            event->ignore();
            return;
        }
        QPlainTextEdit::dragEnterEvent(event);
    }
    bool canInsertFromMimeData(const QMimeData *source) const override
    {
        return source->hasText() && !source->hasUrls();
    }

private:
    void updateHeight()
    {
        const QFontMetrics metrics(font());
        int lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
        lines = std::clamp(lines, 1, 8);
        // Never shorter than its lines need (more than the metrics give at a fractional scale).
        setFixedHeight(std::max(lines * metrics.lineSpacing() + 2 * int(document()->documentMargin()) + 4,
            PlainTextLines::heightFor(this, lines)));
    }

    std::function<void()> m_send;
};

class ComposerCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VantrelTheme::accentBorder(), 1));
        painter.setBrush(VantrelTheme::bgCard());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), composerRadius, composerRadius);
    }
};

class SendButton : public QToolButton
{
public:
    explicit SendButton(QWidget *parent)
        : QToolButton(parent)
    {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Send"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(3, 3, 30, 30);
        if (isEnabled()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(VantrelTheme::accentGlow(), 0.25));
            painter.drawEllipse(circle.adjusted(-2.5, -2.5, 2.5, 2.5));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? VantrelTheme::accent() : withAlpha(VantrelTheme::accent(), 0.4));
        painter.drawEllipse(circle);
        const QPixmap arrow = MainWindowGlyphs::pixmap(QStringLiteral("arrow.up"), 14, Qt::white, devicePixelRatioF());
        painter.drawPixmap(QPointF(circle.center().x() - 7, circle.center().y() - 7), arrow);
    }
};

class ModelPickerButton : public QToolButton
{
public:
    explicit ModelPickerButton(QWidget *parent)
        : QToolButton(parent)
    {
        setPopupMode(QToolButton::InstantPopup);
        setCursor(Qt::PointingHandCursor);
        setFont(ChatText::pixelFont(12));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(10 + 10 + 5 + metrics.horizontalAdvance(text()) + 5 + 8 + 10, std::max(metrics.height(), 12) + 10);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(underMouse() ? VantrelTheme::borderPrimary() : VantrelTheme::borderSubtle(), 1));
        painter.setBrush(VantrelTheme::bgElevated());
        painter.drawRoundedRect(frame, 6, 6);
        const qreal dpr = devicePixelRatioF();
        qreal x = 10;
        const qreal mid = height() / 2.0;
        painter.drawPixmap(
            QPointF(x, mid - 5), MainWindowGlyphs::pixmap(QStringLiteral("sparkles"), 10, VantrelTheme::accent(), dpr));
        x += 10 + 5;
        const QFontMetrics metrics(font());
        painter.setPen(VantrelTheme::textSecondary());
        const int textWidth = metrics.horizontalAdvance(text());
        m_label.draw(painter, QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += textWidth + 5;
        painter.drawPixmap(QPointF(x, mid - 4),
            MainWindowGlyphs::pixmap(QStringLiteral("chevron.down"), 8, VantrelTheme::textMuted(), dpr));
    }

private:
    StaticTextLine m_label;
};

class QuickActionCard : public QToolButton
{
public:
    QuickActionCard(const VantrelHomeQuickAction &action, QWidget *parent)
        : QToolButton(parent)
        , m_icon(action.icon)
    {
        setText(action.text);
        setToolTip(action.text);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(ChatText::pixelFont(13));
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return QSize(160, QFontMetrics(font()).height() + 24); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool hovered = underMouse();
        painter.setPen(QPen(hovered ? VantrelTheme::accentBorder() : VantrelTheme::borderSubtle(), 1));
        painter.setBrush(hovered ? VantrelTheme::bgElevated() : VantrelTheme::bgCard());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), quickActionRadius, quickActionRadius);
        // Most of the time only the card's edge is drawn again, for a square of the grid behind
        // it: what lies wholly outside the part drawn would be cut away anyway.
        const QRegion &drawn = event->region();
        const qreal mid = height() / 2.0;
        const QRectF iconRect(12, mid - 7, 14, 14);
        if (drawn.intersects(iconRect.toAlignedRect().adjusted(-1, -1, 1, 1)))
            painter.drawPixmap(
                iconRect.topLeft(), MainWindowGlyphs::pixmap(m_icon, 14, VantrelTheme::accent(), devicePixelRatioF()));
        const QRectF textRect(12 + 14 + 10, 0, width() - (12 + 14 + 10) - 12, height());
        if (!drawn.intersects(textRect.toAlignedRect().adjusted(-2, -2, 2, 2)))
            return;
        painter.setPen(hovered ? VantrelTheme::textPrimary() : VantrelTheme::textSecondary());
        // The card is drawn again whenever a square of the grid behind it changes: its text is
        // cut to width and laid out only when the width, the text or the font changes.
        const int textWidth = int(textRect.width());
        if (textWidth != m_elidedWidth || text() != m_elidedFrom || font() != m_elidedFont) {
            m_elidedWidth = textWidth;
            m_elidedFrom = text();
            m_elidedFont = font();
            m_elided = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textWidth);
        }
        m_label.draw(painter, textRect, Qt::AlignVCenter | Qt::AlignLeft, m_elided);
    }

private:
    QString m_icon;
    QString m_elidedFrom;
    QString m_elided;
    QFont m_elidedFont;
    int m_elidedWidth = -1;
    StaticTextLine m_label;
};

class StatusDot : public QWidget
{
public:
    explicit StatusDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(12, 12);
    }
    void setOk(bool ok, bool configured)
    {
        m_ok = ok;
        m_configured = configured;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Orange while connecting; grey where nothing is set up to connect to.
        const QColor color = m_ok ? VantrelTheme::success()
            : m_configured        ? QColor(255, 149, 0)
                                  : VantrelTheme::dotInactive();
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(color, 0.2));
        painter.drawEllipse(QRectF(1, 1, 10, 10));
        painter.setBrush(color);
        painter.drawEllipse(QRectF(3, 3, 6, 6));
    }

private:
    bool m_ok = false;
    bool m_configured = true;
};

// Over the whole view while files are dragged over it; takes no input itself.
class DropOverlay : public QWidget, public PaintedText
{
public:
    explicit DropOverlay(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("dropOverlay"));
    }
    QString readableText() const override { return text(); }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        setVisible(opacity > 0);
        update();
    }
    static QString text() { return QStringLiteral("Drop files here to attach"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_opacity);
        painter.fillRect(rect(), QColor(0, 0, 0, 128));
        const QFont font = ChatText::pixelFont(16, QFont::DemiBold);
        const QFontMetrics metrics(font);
        const QSizeF content(std::max(36, metrics.horizontalAdvance(text())), 36 + 12 + metrics.height());
        const QRectF box(QPointF(width() / 2.0 - content.width() / 2 - 24, height() / 2.0 - content.height() / 2 - 24),
            content + QSizeF(48, 48));
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(VantrelTheme::bgCard(), 0.9));
        painter.drawRoundedRect(box, 16, 16);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(VantrelTheme::accent(), 0.5), 2));
        painter.drawRoundedRect(box, 16, 16);
        QPen dashed(VantrelTheme::textPrimary(), 2);
        dashed.setDashPattern({ 4, 2 }); // 8 by 4 at width 2
        painter.setPen(dashed);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 14, 14);
        painter.drawPixmap(QPointF(box.center().x() - 18, box.top() + 24),
            MainWindowGlyphs::pixmap(
                QStringLiteral("arrow.down.doc.fill"), 36, VantrelTheme::accent(), devicePixelRatioF()));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(
            QRectF(box.left(), box.top() + 24 + 36 + 12, box.width(), metrics.height()), Qt::AlignCenter, text());
    }

private:
    double m_opacity = 0;
};

} // namespace

VantrelHomeView::VantrelHomeView(
    chat::VantrelChatViewModel &viewModel, std::function<void(const QString &)> onQuickAction, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_onQuickAction(std::move(onQuickAction))
    , m_now([] { return QDateTime::currentDateTime(); })
    , m_resolvedName(VantrelHomeRules::userName())
{
    setObjectName(QStringLiteral("homeView"));
    setAcceptDrops(true);
    m_grid = new VantrelGridPattern(40, 30, 0.12, 4, this);
    // The grid covers the whole view and paints its background too: its frames then draw
    // nothing of the view itself again.
    m_grid->setBackground(VantrelTheme::bgPrimary());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    layout->addStretch(1);
    // The labels lie over the animated grid, which draws them again at each of its frames.
    m_greeting = new StaticTextLabel(this);
    m_greeting->setTextFormat(Qt::PlainText);
    m_greeting->setAlignment(Qt::AlignHCenter);
    QFont greetingFont = ChatText::pixelFont(28);
    greetingFont.setStyleHint(QFont::Serif);
    greetingFont.setFamilies({ QStringLiteral("Noto Serif"), QStringLiteral("DejaVu Serif"), QStringLiteral("serif") });
    m_greeting->setFont(greetingFont);
    QPalette greetingPalette = m_greeting->palette();
    greetingPalette.setColor(QPalette::WindowText, VantrelTheme::textPrimary());
    m_greeting->setPalette(greetingPalette);
    layout->addWidget(m_greeting);
    layout->addSpacing(32);
    auto *composerRow = new QHBoxLayout;
    composerRow->setContentsMargins(32, 0, 32, 0);
    composerRow->addWidget(makeComposer());
    layout->addLayout(composerRow);
    layout->addSpacing(20);
    auto *cardsRow = new QHBoxLayout;
    cardsRow->setContentsMargins(32, 0, 32, 0);
    cardsRow->addWidget(makeQuickActions());
    layout->addLayout(cardsRow);
    layout->addStretch(1);
    layout->addWidget(makeStatusBar(), 0, Qt::AlignHCenter);
    // The cards' opaque fill hides the grid's squares behind it: they are not drawn again there,
    // and so neither are the cards, the composer's text and its buttons at each frame.
    m_grid->setCoveredRegion([this] { return coveredByCards(); });

    m_overlay = new DropOverlay(this);
    m_overlay->hide();
    m_overlayFade = new QVariantAnimation(this);
    m_overlayFade->setDuration(150);
    m_overlayFade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_overlayFade, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { static_cast<DropOverlay *>(m_overlay)->setOpacity(value.toDouble()); });

    connect(&m_viewModel, &chat::VantrelChatViewModel::modelChoicesChanged, this, &VantrelHomeView::refreshModel);
    connect(&m_viewModel, &chat::VantrelChatViewModel::modelSelectionIDChanged, this, &VantrelHomeView::refreshModel);
    connect(&m_viewModel, &chat::VantrelChatViewModel::attachmentsChanged, this, &VantrelHomeView::refreshAttachments);
    connect(&m_viewModel, &chat::VantrelChatViewModel::healthOKChanged, this, &VantrelHomeView::refreshHealth);
    refreshGreeting();
    refreshModel();
    refreshAttachments();
    refreshHealth();
    refreshSend();
}

VantrelHomeView::~VantrelHomeView() = default;

QWidget *VantrelHomeView::makeComposer()
{
    auto *card = new ComposerCard(this);
    m_card = card;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_attachmentsArea = new QScrollArea(card);
    m_attachmentsArea->setFrameShape(QFrame::NoFrame);
    m_attachmentsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_attachmentsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_attachmentsArea->setWidgetResizable(true);
    m_attachmentsRow = new QWidget;
    ChatPaint::clearBackground(m_attachmentsArea, m_attachmentsRow);
    auto *chips = new QHBoxLayout(m_attachmentsRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    chips->addStretch(1);
    m_attachmentsArea->setWidget(m_attachmentsRow);
    column->addWidget(m_attachmentsArea);

    m_text = new HomeTextArea([this] { sendInput(); }, card);
    m_text->setObjectName(QStringLiteral("homeInput"));
    connect(m_text, &QPlainTextEdit::textChanged, this, &VantrelHomeView::textChanged);
    column->addWidget(m_text);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_model = new ModelPickerButton(card);
    m_model->setObjectName(QStringLiteral("homeModelPicker"));
    m_model->setMenu(new QMenu(m_model));
    controls->addWidget(m_model);
    controls->addStretch(1);
    m_attach = new QToolButton(card);
    m_attach->setObjectName(QStringLiteral("homeAttach"));
    m_attach->setAutoRaise(true);
    m_attach->setToolTip(QStringLiteral("Attach files"));
    m_attach->setAccessibleName(QStringLiteral("Attach files"));
    m_attach->setCursor(Qt::PointingHandCursor);
    m_attach->setIcon(MainWindowGlyphs::icon(QStringLiteral("paperclip"), 14, VantrelTheme::textMuted()));
    m_attach->setIconSize(QSize(14, 14));
    m_attach->setFixedSize(30, 30);
    connect(m_attach, &QToolButton::clicked, this, &VantrelHomeView::openFilePicker);
    controls->addWidget(m_attach);
    m_send = new SendButton(card);
    m_send->setObjectName(QStringLiteral("homeSend"));
    connect(m_send, &QToolButton::clicked, this, &VantrelHomeView::sendInput);
    controls->addWidget(m_send);
    column->addLayout(controls);
    return card;
}

QWidget *VantrelHomeView::makeQuickActions()
{
    auto *grid = new QWidget(this);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(10);
    const auto &actions = VantrelHomeRules::defaultQuickActions();
    for (int i = 0; i < actions.size(); ++i) {
        auto *card = new QuickActionCard(actions[i], grid);
        const QString text = actions[i].text;
        connect(card, &QToolButton::clicked, this, [this, text] {
            if (m_onQuickAction)
                m_onQuickAction(text);
        });
        layout->addWidget(card, i / 2, i % 2);
        m_cards.append(card);
    }
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    return grid;
}

QWidget *VantrelHomeView::makeStatusBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_statusDot = new StatusDot(bar);
    row->addWidget(m_statusDot);
    const auto label = [bar](const QColor &color) {
        auto *l = new StaticTextLabel(bar);
        l->setTextFormat(Qt::PlainText);
        l->setFont(ChatText::pixelFont(11));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
        return l;
    };
    m_statusLabel = label(VantrelTheme::textMuted());
    row->addWidget(m_statusLabel);
    // Where a gateway is set up, shown while none is.
    m_configureLink = new QLabel(bar);
    m_configureLink->setTextFormat(Qt::RichText);
    m_configureLink->setFont(ChatText::pixelFont(11));
    m_configureLink->setText(QStringLiteral("<a href=\"settings:general\" style=\"color:%1;\">Set one up in "
                                            "Settings \u203a General</a>")
                                 .arg(VantrelTheme::accent().name()));
    m_configureLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_configureLink, &QLabel::linkActivated, this, &VantrelHomeView::configureGatewayRequested);
    m_configureLink->hide();
    row->addWidget(m_configureLink);
    QLabel *bar1 = label(withAlpha(VantrelTheme::textMuted(), 0.5));
    bar1->setText(QStringLiteral("|"));
    // A divider between the two texts, faint on purpose.
    bar1->setObjectName(QStringLiteral("statusSeparator"));
    row->addWidget(bar1);
    m_statusModel = label(VantrelTheme::textMuted());
    row->addWidget(m_statusModel);
    return bar;
}

QRegion VantrelHomeView::coveredByCards()
{
    QList<QRect> boxes;
    const auto boxOf = [this](const QWidget *card) {
        return card->isVisibleTo(this) ? QRect(card->mapTo(this, QPoint(0, 0)), card->size()) : QRect();
    };
    boxes.append(boxOf(m_card));
    for (const QToolButton *card : std::as_const(m_cards))
        boxes.append(boxOf(card));
    if (boxes != m_coveringBoxes) {
        m_coveringBoxes = boxes;
        m_covered = OpaqueCardRegion::inside(boxes.constFirst(), composerRadius);
        for (qsizetype i = 1; i < boxes.size(); ++i)
            m_covered += OpaqueCardRegion::inside(boxes.at(i), quickActionRadius);
    }
    return m_covered;
}

void VantrelHomeView::setClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    refreshGreeting();
}

QString VantrelHomeView::greeting() const
{
    return VantrelHomeRules::greeting(m_resolvedName, m_now().time().hour());
}

QString VantrelHomeView::activeModelLabel() const
{
    return VantrelHomeRules::activeModelLabel(m_viewModel.modelChoices(), m_viewModel.modelSelectionID());
}

QString VantrelHomeView::statusText() const
{
    return m_statusLabel->text() + QStringLiteral(" | ") + m_statusModel->text();
}

QList<HomeAttachmentChip *> VantrelHomeView::attachmentChips() const
{
    return m_attachmentsRow->findChildren<HomeAttachmentChip *>(Qt::FindDirectChildrenOnly);
}

void VantrelHomeView::refreshGreeting()
{
    m_greeting->setText(greeting());
}

void VantrelHomeView::refreshModel()
{
    const QString label = activeModelLabel();
    m_model->setText(label);
    m_model->updateGeometry();
    m_model->update();
    m_statusModel->setText(label);
    QMenu *menu = m_model->menu();
    menu->clear();
    const QString selected = m_viewModel.modelSelectionID();
    for (const auto &choice : m_viewModel.modelChoices()) {
        QAction *action = menu->addAction(choice.displayLabel());
        action->setCheckable(true);
        action->setChecked(choice.selectionID() == selected);
        const QString id = choice.selectionID();
        connect(action, &QAction::triggered, this, [this, id] { m_viewModel.selectModel(id); });
    }
}

void VantrelHomeView::refreshAttachments()
{
    for (HomeAttachmentChip *chip : attachmentChips())
        delete chip;
    auto *row = static_cast<QHBoxLayout *>(m_attachmentsRow->layout());
    const auto &attachments = m_viewModel.attachments();
    int at = 0;
    for (const auto &attachment : attachments) {
        const QUuid id = attachment.id;
        auto *chip = new HomeAttachmentChip(
            attachment.fileName, VantrelHomeRules::fileIcon(attachment.fileName), attachment.preview,
            [this, id] { m_viewModel.removeAttachment(id); }, m_attachmentsRow);
        row->insertWidget(at++, chip);
    }
    m_attachmentsArea->setVisible(!attachments.isEmpty());
    if (!attachments.isEmpty())
        m_attachmentsArea->setFixedHeight(attachmentChips().constFirst()->sizeHint().height());
}

void VantrelHomeView::setGatewayConfigured(bool configured)
{
    if (configured == m_gatewayConfigured)
        return;
    m_gatewayConfigured = configured;
    refreshHealth();
}

void VantrelHomeView::refreshHealth()
{
    const bool ok = m_viewModel.healthOK();
    static_cast<StatusDot *>(m_statusDot)->setOk(ok, m_gatewayConfigured);
    m_statusLabel->setText(ok     ? QStringLiteral("Connected")
            : m_gatewayConfigured ? QStringLiteral("Connecting…")
                                  : QStringLiteral("Gateway not configured"));
    m_configureLink->setVisible(!ok && !m_gatewayConfigured);
}

void VantrelHomeView::refreshSend()
{
    m_send->setEnabled(!m_text->toPlainText().trimmed().isEmpty());
    m_send->update();
}

void VantrelHomeView::textChanged()
{
    if (m_applyingText)
        return;
    const QString text = m_text->toPlainText();
    if (const auto kept = VantrelHomeRules::withoutInsertedPath(m_lastText, text)) {
        // A dropped or pasted path: only that insertion goes; the drop itself attaches the file.
        m_applyingText = true;
        m_text->setPlainText(*kept);
        QTextCursor cursor = m_text->textCursor();
        cursor.movePosition(QTextCursor::End);
        m_text->setTextCursor(cursor);
        m_applyingText = false;
        m_lastText = *kept;
    } else {
        m_lastText = text;
    }
    refreshSend();
}

void VantrelHomeView::sendInput()
{
    const QString trimmed = m_text->toPlainText().trimmed();
    if (trimmed.isEmpty())
        return;
    m_text->clear();
    if (m_onQuickAction)
        m_onQuickAction(trimmed);
}

QFileDialog *VantrelHomeView::filePicker() const
{
    return m_picker;
}

void VantrelHomeView::openFilePicker()
{
    if (m_picker)
        return;
    auto *dialog = new QFileDialog(window(), QStringLiteral("Attach files"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    m_picker = dialog;
    QPointer<VantrelHomeView> self(this);
    chat::VantrelChatViewModel *viewModel = &m_viewModel;
    connect(dialog, &QFileDialog::accepted, &m_viewModel,
        [dialog, viewModel] { viewModel->addAttachments(dialog->selectedUrls()); });
    dialog->open();
}

bool VantrelHomeView::handleDrop(const QMimeData *mime, chat::VantrelChatViewModel &viewModel)
{
    if (!mime)
        return true;
    if (mime->hasUrls()) {
        QList<QUrl> files;
        for (const QUrl &url : mime->urls()) {
            if (url.isLocalFile() && !files.contains(url))
                files.append(url);
        }
        // One request for all of them, so they are attached in the order they were dropped.
        if (!files.isEmpty())
            viewModel.addAttachments(files);
        return true;
    }
    if (mime->hasFormat(QStringLiteral("image/png"))) {
        const QByteArray data = mime->data(QStringLiteral("image/png"));
        if (!data.isEmpty())
            viewModel.addImageAttachment(data, QStringLiteral("dropped-image.png"), QStringLiteral("image/png"));
    }
    return true;
}

void VantrelHomeView::setDropTargeted(bool targeted)
{
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    m_overlay->raise();
    m_overlayFade->stop();
    auto *overlay = static_cast<DropOverlay *>(m_overlay);
    m_overlayFade->setStartValue(targeted ? 0.0 : 1.0);
    m_overlayFade->setEndValue(targeted ? 1.0 : 0.0);
    overlay->setOpacity(targeted ? 0.01 : 1.0);
    m_overlayFade->start();
}

void VantrelHomeView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (mime->hasUrls() || mime->hasImage()) {
        event->acceptProposedAction();
        setDropTargeted(true);
    }
}

void VantrelHomeView::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void VantrelHomeView::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropTargeted(false);
}

void VantrelHomeView::dropEvent(QDropEvent *event)
{
    handleDrop(event->mimeData(), m_viewModel);
    event->acceptProposedAction();
    setDropTargeted(false);
}

void VantrelHomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshGreeting();
    m_text->setFocus();
    // The models, health and session come from the chat's first load.
    m_viewModel.load();
    loadDisplayName();
}

void VantrelHomeView::loadDisplayName()
{
    ConfigStore *store = SharedInstance<ConfigStore>::current();
    if (!store)
        return;
    runDetached(
        [](QPointer<VantrelHomeView> self, ConfigStore *store) -> QCoro::Task<void> {
            ConfigRoot config;
            try {
                ConfigRoot loaded = co_await store->load();
                config = std::move(loaded);
            } catch (...) {
                co_return; // nothing to show: the name from the defaults stays
            }
            // Kept even when the view has gone, so the next greeting has it.
            const auto name = VantrelHomeRules::adoptDisplayName(config, *UserDefaults::standard());
            if (self && name) {
                self->m_resolvedName = *name;
                self->refreshGreeting();
            }
        }(this, store),
        QStringLiteral("Home: load the display name"));
}

void VantrelHomeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_grid->setGeometry(rect());
    m_grid->lower();
    m_overlay->setGeometry(rect());
}

void VantrelHomeView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), VantrelTheme::bgPrimary());
}

} // namespace vantrel
