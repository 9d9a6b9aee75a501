#include "VoiceWakeTestCard.h"

#include "VoiceSettingsGlyphs.h"

#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/PaletteStyleSheet.h"
#include "Vantrel/Support/Widgets/ShownToUser.h"
#include "Vantrel/VoiceSettings/VoiceWakeTestCardCopy.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel {

namespace {
constexpr int iconSize = 22;

QPixmap spinner(int phase, const QColor &color, qreal dpr)
{
    QPixmap pixmap(QSize(iconSize, iconSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 8; ++i) {
        QColor spoke = color;
        spoke.setAlphaF(0.2 + 0.8 * ((i + 8 - phase % 8) % 8) / 8.0);
        painter.setPen(QPen(spoke, 2, Qt::SolidLine, Qt::RoundCap));
        const double angle = i * M_PI / 4;
        const QPointF centre(iconSize / 2.0, iconSize / 2.0);
        painter.drawLine(centre + QPointF(std::cos(angle) * 4.5, std::sin(angle) * 4.5),
            centre + QPointF(std::cos(angle) * 8.5, std::sin(angle) * 8.5));
    }
    return pixmap;
}
} // namespace

VoiceWakeTestCard::VoiceWakeTestCard(QWidget *parent)
    : QWidget(parent)
    , m_button(new QPushButton(this))
    , m_box(new QFrame(this))
    , m_icon(new QLabel(m_box))
    , m_title(new QLabel(m_box))
    , m_detail(new QLabel(m_box))
    , m_pulse(new QTimer(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *heading = new QLabel(QStringLiteral("Test Voice Wake"), this);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    header->addWidget(heading);
    header->addStretch(1);
    m_button->setAutoDefault(false);
    header->addWidget(m_button);
    column->addLayout(header);

    m_box->setObjectName(QStringLiteral("voiceWakeTestStatus"));
    // The card shade of the panes' cards, which the palette's texts are kept readable on (a
    // shade of the text's own colour darkened a mid-grey window under its black text).
    PaletteStyleSheet::set(m_box, [](const QPalette &around) {
        return QStringLiteral("#voiceWakeTestStatus { background: %1; border-radius: 8px; }")
            .arg(ReadableColors::cardShade(around).name());
    });
    m_box->setMinimumHeight(72);
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    m_icon->setFixedSize(iconSize, iconSize);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    for (QLabel *label : { m_title, m_detail }) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    QFont detailFont = m_detail->font();
    detailFont.setPointSizeF(detailFont.pointSizeF() * 0.9);
    m_detail->setFont(detailFont);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    column->addWidget(m_box);

    m_pulse->setInterval(90);
    connect(m_pulse, &QTimer::timeout, this, [this] {
        ++m_pulsePhase;
        updateIcon();
    });
    connect(m_button, &QPushButton::clicked, this, &VoiceWakeTestCard::toggled);
    // The icon pulses while a test runs and the card is in front of the user.
    m_shown = new ShownToUser(this);
    m_shown->drive(m_pulse, [this] {
        using Kind = VoiceWakeTestState::Kind;
        const Kind kind = m_state.kind;
        return kind == Kind::requesting || kind == Kind::finalizing || kind == Kind::listening || kind == Kind::hearing;
    });
    present(VoiceWakeTestState::idle(), false, QStringLiteral("vantrel"), std::nullopt);
}

void VoiceWakeTestCard::present(const VoiceWakeTestState &state, bool isTesting, const QString &primaryTrigger,
    const std::optional<QString> &triggerSoundLabel)
{
    m_state = state;
    m_isTesting = isTesting;
    const VoiceWakeTestCardCopy::Copy copy = VoiceWakeTestCardCopy::make(state, primaryTrigger, triggerSoundLabel);
    m_title->setText(copy.title);
    m_detail->setText(copy.detail.value_or(QString()));
    m_detail->setVisible(copy.detail.has_value());
    m_button->setText(isTesting ? QStringLiteral("Stop test") : QStringLiteral("Start test"));
    m_button->setAccessibleName(m_button->text());
    m_shown->update();
    updateChrome();
    updateIcon();
}

void VoiceWakeTestCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateChrome();
        updateIcon();
    }
}

void VoiceWakeTestCard::updateChrome()
{
    const QPalette pal = palette();
    const bool dark = ReadableColors::isDark(pal);
    const qreal dpr = devicePixelRatioF();

    // The button: red while testing, else the accent colour, as text on the window (an outlined
    // button: the accent as text on the desktop's button face may not read at all).
    const QColor tint = ReadableColors::onPalette(
        m_isTesting ? (dark ? QColor(255, 69, 58) : QColor(255, 59, 48)) : pal.color(QPalette::Highlight), pal);
    m_button->setIcon(QIcon(VoiceSettingsGlyphs::pixmap(
        m_isTesting ? QStringLiteral("stop.circle.fill") : QStringLiteral("play.circle"), 16, tint, dpr)));
    m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; padding: 3px 10px;"
                                           " background: transparent; border: 1px solid %1; border-radius: 6px; }"
                                           "QPushButton:hover { background: %2; }")
                                .arg(tint.name(), ReadableColors::cardShade(pal).name()));
}

void VoiceWakeTestCard::updateIcon()
{
    const QPalette pal = palette();
    const bool dark = ReadableColors::isDark(pal);
    const qreal dpr = devicePixelRatioF();
    using Kind = VoiceWakeTestState::Kind;
    QPixmap icon;
    switch (m_state.kind) {
    case Kind::idle: {
        const QColor secondary = ReadableColors::faded(pal, 0.55, QPalette::WindowText, ReadableColors::largeTextRatio);
        icon = VoiceSettingsGlyphs::pixmap(QStringLiteral("waveform"), iconSize, secondary, dpr);
        break;
    }
    case Kind::requesting:
    case Kind::finalizing:
        icon = spinner(m_pulsePhase, pal.color(QPalette::WindowText), dpr);
        break;
    case Kind::listening:
    case Kind::hearing: {
        QColor accent = pal.color(QPalette::Highlight);
        accent.setAlphaF(0.55 + 0.45 * (0.5 + 0.5 * std::cos(m_pulsePhase * 0.35)));
        icon = VoiceSettingsGlyphs::pixmap(QStringLiteral("ear.and.waveform"), iconSize, accent, dpr);
        break;
    }
    case Kind::detected:
        icon = VoiceSettingsGlyphs::pixmap(
            QStringLiteral("checkmark.circle.fill"), iconSize, dark ? QColor(48, 209, 88) : QColor(52, 199, 89), dpr);
        break;
    case Kind::failed:
        icon = VoiceSettingsGlyphs::pixmap(QStringLiteral("exclamationmark.triangle.fill"), iconSize,
            dark ? QColor(255, 214, 10) : QColor(230, 170, 0), dpr);
        break;
    }
    m_icon->setPixmap(icon);
}

} // namespace vantrel
