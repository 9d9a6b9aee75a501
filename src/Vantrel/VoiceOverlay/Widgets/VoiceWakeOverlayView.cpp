#include "VoiceWakeOverlayView.h"

#include "Vantrel/Support/ReadableColors.h"

#include "VoiceOverlayTextViews.h"

#include "Vantrel/Support/Widgets/TintedSvgGlyph.h"

#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace vantrel {

namespace {

// Our own 24 × 24 outlines of the symbols the overlay shows.
QByteArray glyphSvg(const char *name)
{
    const QByteArray key(name);
    if (key == "mic.fill")
        return TintedSvgGlyph::document(R"(<rect x="8.5" y="2" width="7" height="12.5" rx="3.5" fill="#000"/>)"
                                        R"(<path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M8.5 21h7" fill="none" )"
                                        R"(stroke="#000" stroke-width="2" stroke-linecap="round"/>)");
    if (key == "paperplane.fill")
        return TintedSvgGlyph::document(R"(<path d="M21.6 2.4 2.6 10.1l7.1 3 2.9 7.5z" fill="#000" )"
                                        R"(stroke="#000" stroke-width="1.2" stroke-linejoin="round"/>)");
    if (key == "checkmark.circle.fill")
        return TintedSvgGlyph::document(R"(<circle cx="12" cy="12" r="10" fill="#000"/>)");
    if (key == "checkmark.cut")
        return TintedSvgGlyph::document(R"(<path d="M7.5 12.3l3 3 6-6.3" fill="none" stroke="#000" )"
                                        R"(stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>)");
    if (key == "xmark")
        return TintedSvgGlyph::document(R"(<path d="M6 6l12 12M18 6 6 18" fill="none" stroke="#000" )"
                                        R"(stroke-width="3" stroke-linecap="round"/>)");
    return {};
}

QPixmap glyphPixmap(const char *name, int size, const QColor &color, qreal dpr, const char *cut = nullptr)
{
    return TintedSvgGlyph::render(glyphSvg(name), size, color, dpr, cut ? glyphSvg(cut) : QByteArray());
}

// The translucent rounded card: the window colour nearly opaque, a hairline border.
class OverlayCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = palette().color(QPalette::Window);
        fill.setAlphaF(ReadableColors::isDark(palette()) ? 0.90 : 0.94);
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        painter.fillPath(path, fill);
        QColor border = ReadableColors::isDark(palette()) ? QColor(255, 255, 255) : QColor(0, 0, 0);
        border.setAlphaF(ReadableColors::isDark(palette()) ? 0.16 : 0.10);
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
    }
};

} // namespace

// MARK: - Send button

VoiceOverlaySendButton::VoiceOverlaySendButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFixedSize(32, 28);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Send"));
    m_levelAnimation = new QVariantAnimation(this);
    m_levelAnimation->setDuration(80);
    m_levelAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_levelAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownLevel = value.toDouble();
        update();
    });
    m_sendAnimation = new QVariantAnimation(this);
    m_sendAnimation->setDuration(350);
    // A spring that settles just past its end, as a check mark popping in.
    m_sendAnimation->setEasingCurve(QEasingCurve(QEasingCurve::OutBack));
    connect(m_sendAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_sendProgress = value.toDouble();
        update();
    });
}

void VoiceOverlaySendButton::setLevel(double level)
{
    const double clamped = std::clamp(level, 0.0, 1.0);
    if (clamped == m_level)
        return;
    m_level = clamped;
    m_levelAnimation->stop();
    m_levelAnimation->setStartValue(m_shownLevel);
    m_levelAnimation->setEndValue(clamped);
    m_levelAnimation->start();
}

void VoiceOverlaySendButton::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    m_sendAnimation->stop();
    m_sendAnimation->setStartValue(m_sendProgress);
    m_sendAnimation->setEndValue(sending ? 1.0 : 0.0);
    m_sendAnimation->start();
}

void VoiceOverlaySendButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    painter.setClipPath(clip);
    // The active colours also while disabled: a dimmed button keeps its hue.
    QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
    QColor track = accent;
    track.setAlphaF(0.12);
    painter.fillPath(clip, track);
    const double fillWidth = std::clamp(m_shownLevel, 0.0, 1.0) * box.width();
    if (fillWidth > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(0, 0, fillWidth, box.height()), 8, 8);
        QColor level = accent;
        level.setAlphaF(0.25);
        painter.fillPath(fill, level);
    }
    const qreal dpr = devicePixelRatioF();
    const double p = m_sendProgress;
    auto drawScaled = [&](const QPixmap &pixmap, double opacity, double scale) {
        if (opacity <= 0.01 || scale <= 0.01)
            return;
        painter.save();
        painter.setOpacity(std::clamp(opacity, 0.0, 1.0) * (isEnabled() || m_sending ? 1.0 : 0.45));
        painter.translate(box.center());
        painter.scale(scale, scale);
        const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
        painter.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), pixmap);
        painter.restore();
    };
    const QColor foreground = palette().color(QPalette::Active, QPalette::WindowText);
    drawScaled(glyphPixmap("paperplane.fill", 14, foreground, dpr), 1.0 - p, 1.0 - 0.5 * p);
    drawScaled(glyphPixmap("checkmark.circle.fill", 16, QColor(52, 199, 89), dpr, "checkmark.cut"), p, 0.8 + 0.25 * p);
}

// MARK: - Close button

namespace {

// The circle's centre in the button: the button starts at the overlay's corner, so that it never
// reaches past the window (a part outside would be cut off, and taken for a misplaced button);
// the shadow has room on the sides it falls to.
constexpr QPointF overlayCloseCentre(12, 12);

} // namespace

VoiceOverlayCloseButton::VoiceOverlayCloseButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFixedSize(30, 30);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("Close"));
}

bool VoiceOverlayCloseButton::hitButton(const QPoint &pos) const
{
    const QPointF d = QPointF(pos) - overlayCloseCentre;
    return d.x() * d.x() + d.y() * d.y() <= 11.0 * 11.0;
}

void VoiceOverlayCloseButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (onHover)
        onHover(true);
}

void VoiceOverlayCloseButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (onHover)
        onHover(false);
}

void VoiceOverlayCloseButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = overlayCloseCentre;
    // Soft shadow: a few widening rings, then the tight one.
    for (int i = 4; i >= 1; --i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 14));
        painter.drawEllipse(centre + QPointF(0, 2), 11.0 + i, 11.0 + i);
    }
    painter.setBrush(QColor(0, 0, 0, int(0.4 * 255 + (isDown() ? 30 : 0))));
    painter.drawEllipse(centre, 11.0, 11.0);
    const QPixmap mark = glyphPixmap("xmark", 10, QColor(255, 255, 255, 230), devicePixelRatioF());
    const QSizeF size = QSizeF(mark.size()) / mark.devicePixelRatio();
    painter.drawPixmap(centre - QPointF(size.width() / 2, size.height() / 2), mark);
}

// MARK: - View

VoiceWakeOverlayView::VoiceWakeOverlayView(VoiceWakeOverlayController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *root = new QHBoxLayout(this);
    const int margin = VoiceWakeOverlayController::closeOverflow;
    root->setContentsMargins(margin, margin, margin, margin);
    root->setSpacing(0);

    m_card = new OverlayCard(this);
    m_card->installEventFilter(this);
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setColor(QColor(0, 0, 0, int(0.22 * 255)));
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 2);
    m_card->setGraphicsEffect(shadow);
    root->addWidget(m_card);

    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(VoiceWakeOverlayController::padding, VoiceWakeOverlayController::verticalPadding,
        VoiceWakeOverlayController::padding, VoiceWakeOverlayController::verticalPadding);
    row->setSpacing(VoiceWakeOverlayController::spacing);

    m_stack = new QStackedWidget(m_card);
    m_stack->setAutoFillBackground(false);

    m_textView = new TranscriptTextView(m_stack);
    m_textView->onTextChanged = [this](const QString &text) { m_controller.updateText(text); };
    m_textView->onBeginEditing = [this] { m_controller.userBeganEditing(); };
    m_textView->onEscape = [this] { m_controller.cancelEditingAndDismiss(); };
    m_textView->onEndEditing = [this] { m_controller.setEditingEnded(); };
    m_textView->onSend = [this] { m_controller.requestSend(std::nullopt, QStringLiteral("overlay_request")); };

    m_placeholder = new QWidget(m_stack);
    m_placeholder->setCursor(Qt::IBeamCursor);
    m_placeholder->installEventFilter(this);
    auto *prompt = new QHBoxLayout(m_placeholder);
    prompt->setContentsMargins(2, 0, 2, 0);
    prompt->setSpacing(8);
    m_micIcon = new QLabel(m_placeholder);
    m_micIcon->setFixedSize(14, 14);
    m_promptLabel = new QLabel(m_placeholder);
    m_promptLabel->setTextFormat(Qt::PlainText);
    QFont promptFont = VoiceWakeOverlayController::transcriptFont();
    promptFont.setWeight(QFont::Medium);
    m_promptLabel->setFont(promptFont);
    prompt->addWidget(m_micIcon, 0, Qt::AlignVCenter);
    prompt->addWidget(m_promptLabel, 1, Qt::AlignVCenter);
    m_placeholder->setMinimumHeight(32);

    m_label = new VibrantLabelView(m_stack);
    m_label->onTap = [this] { tapTranscript(); };

    m_stack->addWidget(m_textView);
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_label);
    row->addWidget(m_stack, 1);

    m_send = new VoiceOverlaySendButton(m_card);
    row->addWidget(m_send, 0, Qt::AlignTop);
    connect(m_send, &QAbstractButton::clicked, this,
        [this] { m_controller.requestSend(std::nullopt, QStringLiteral("overlay_request")); });
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (m_send->isEnabled())
            m_send->click();
    });

    m_close = new VoiceOverlayCloseButton(this);
    // The 22 px circle reaches from 9 px outside to 13 px inside the card's corner.
    m_close->move(margin - 10, margin - 10);
    m_close->onHover = [this](bool hovering) {
        m_closeHovering = hovering;
        updateClose();
    };
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_controller.cancelEditingAndDismiss(); });

    connect(&m_controller, &VoiceWakeOverlayController::modelChanged, this, &VoiceWakeOverlayView::sync);
    applyPalette();
    m_lastVisible = m_controller.model().isVisible;
    m_lastEditing = m_controller.model().isEditing;
    sync();
    updateFocusState(m_lastVisible, m_lastEditing);
}

std::optional<QString> VoiceWakeOverlayView::listeningPrompt(
    std::optional<VoiceWakeOverlayController::Source> source, const QString &text, bool isFinal)
{
    if (isFinal || source != VoiceWakeOverlayController::Source::pushToTalk || !text.trimmed().isEmpty())
        return std::nullopt;
    return QStringLiteral("Listening\u2026 Speak now.");
}

VoiceWakeOverlayView::Area VoiceWakeOverlayView::area() const
{
    if (m_stack->currentWidget() == m_textView)
        return Area::editing;
    if (m_stack->currentWidget() == m_placeholder)
        return Area::placeholder;
    return Area::display;
}

bool VoiceWakeOverlayView::isCloseShown() const
{
    return m_close->isVisible();
}

void VoiceWakeOverlayView::setHovering(bool hovering)
{
    m_isHovering = hovering;
    updateClose();
}

void VoiceWakeOverlayView::sync()
{
    const auto &model = m_controller.model();
    const auto prompt = listeningPrompt(m_controller.activeSource(), model.text, model.isFinal);
    if (model.isEditing) {
        m_textView->setAttributed(model.attributed);
        m_stack->setCurrentWidget(m_textView);
    } else if (prompt) {
        m_promptLabel->setText(*prompt);
        m_stack->setCurrentWidget(m_placeholder);
    } else {
        m_label->setAttributed(model.attributed);
        m_stack->setCurrentWidget(m_label);
    }
    m_send->setLevel(model.level);
    m_send->setSending(model.isSending);
    m_send->setEnabled(model.forwardEnabled && !model.isSending);
    updateClose();
    if (model.isVisible != m_lastVisible || model.isEditing != m_lastEditing) {
        m_lastVisible = model.isVisible;
        m_lastEditing = model.isEditing;
        updateFocusState(m_lastVisible, m_lastEditing);
    }
}

void VoiceWakeOverlayView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void VoiceWakeOverlayView::applyPalette()
{
    // The prompt in the secondary (dimmed) foreground.
    const QColor dim = ReadableColors::faded(palette(), 0.6);
    QPalette promptPalette = m_promptLabel->palette();
    promptPalette.setColor(QPalette::WindowText, dim);
    m_promptLabel->setPalette(promptPalette);
    m_micIcon->setPixmap(glyphPixmap("mic.fill", 14, dim, devicePixelRatioF()));
}

void VoiceWakeOverlayView::tapTranscript()
{
    m_controller.userBeganEditing();
    m_textFocused = false; // the edit starts with the focus it asks for now
    updateFocusState(m_controller.model().isVisible, true);
}

void VoiceWakeOverlayView::updateFocusState(bool visible, bool editing)
{
    const bool wanted = visible && editing;
    if (m_textFocused == wanted)
        return;
    m_textFocused = wanted;
    Q_EMIT focusWanted(wanted);
    if (wanted) {
        m_stack->setCurrentWidget(m_textView);
        m_textView->setFocus(Qt::OtherFocusReason);
        m_textView->moveCursor(QTextCursor::End);
    } else if (m_textView->hasFocus()) {
        m_textView->clearFocus();
    }
}

void VoiceWakeOverlayView::updateClose()
{
    const bool shown = m_controller.model().isEditing || m_isHovering || m_closeHovering;
    if (shown) {
        m_close->show();
        m_close->raise();
    } else {
        m_close->hide();
        m_closeHovering = false;
    }
}

bool VoiceWakeOverlayView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_card) {
        if (event->type() == QEvent::Enter)
            setHovering(true);
        else if (event->type() == QEvent::Leave) {
            // Moving onto the close button leaves the card: the button reports its hover first.
            m_isHovering = false;
            QTimer::singleShot(0, this, [this] { updateClose(); });
        }
    } else if (watched == m_placeholder && event->type() == QEvent::MouseButtonPress) {
        tapTranscript();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantrel
