#include "Vantrel/Onboarding/Widgets/OnboardingServiceRows.h"

#include "Vantrel/AccountSettings/Widgets/AccountGlyphs.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/OnboardingConnectedServices.h"
#include "Vantrel/Onboarding/QrCodeMatrix.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "Vantrel/Support/Widgets/TintedSvgGlyph.h"
#include "VantrelKit/Async/Detached.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

const QHash<QString, QByteArray> &ownGlyphs()
{
    static const QHash<QString, QByteArray> table = [] {
        const QByteArray f = R"(fill="#000")";
        QHash<QString, QByteArray> t;
        const auto add = [&t](const char *name, const QByteArray &body) {
            t.insert(QString::fromLatin1(name), TintedSvgGlyph::document(body));
        };
        add("qrcode",
            "<path " + f
                + R"( fill-rule="evenodd" d="M3 3h8v8H3zm2 2v4h4V5zM13 3h8v8h-8zm2 2v4h4V5zM3 13h8v8H3zm2 2v4h4v-4z"/>)"
                + "<path " + f
                + R"( d="M13 13h3v3h-3zM18 13h3v3h-3zM13 18h3v3h-3zM18 18h3v3h-3zM15.5 15.5h3v3h-3z"/>)");
        // Drawn with its flap cut out (see pixmap()).
        add("envelope.open.fill",
            "<path " + f + R"( d="M12 2.5 2.5 9v11a1.5 1.5 0 0 0 1.5 1.5h16a1.5 1.5 0 0 0 1.5-1.5V9z"/>)");
        add("quote.bubble.fill",
            "<path " + f
                + R"( d="M4 3.5h16A1.5 1.5 0 0 1 21.5 5v11a1.5 1.5 0 0 1-1.5 1.5h-9L6 21.5v-4H4A1.5 1.5 0 0 1 2.5 16V5A1.5 1.5 0 0 1 4 3.5z"/>)");
        return t;
    }();
    return table;
}

QLabel *glyphLabel(const QString &symbol, int size, const QColor &color, qreal ratio)
{
    auto *label = new QLabel;
    label->setPixmap(OnboardingServiceGlyph::pixmap(symbol, size, color, ratio));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

OnboardingServiceGlyph::OnboardingServiceGlyph(QString symbol, QColor color, int size, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_color(std::move(color))
    , m_size(size)
{
    setFixedWidth(26);
    setMinimumHeight(size + 2);
}

void OnboardingServiceGlyph::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QPixmap OnboardingServiceGlyph::pixmap(const QString &symbol, int size, const QColor &color, qreal devicePixelRatio)
{
    const auto own = ownGlyphs().constFind(symbol);
    if (own != ownGlyphs().constEnd()) {
        if (symbol == QLatin1String("envelope.open.fill")) {
            // The flap line is cut out of the filled envelope.
            const QByteArray cut = TintedSvgGlyph::document(
                R"(<path fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" d="M3.5 9.5 12 15l8.5-5.5"/>)");
            const QByteArray body = TintedSvgGlyph::document(
                R"(<path fill="#000" d="M12 2.5 2.5 9v11a1.5 1.5 0 0 0 1.5 1.5h16a1.5 1.5 0 0 0 1.5-1.5V9z"/>)");
            return TintedSvgGlyph::render(body, size, color, devicePixelRatio, cut);
        }
        return TintedSvgGlyph::render(*own, size, color, devicePixelRatio);
    }
    return AccountGlyphs::pixmap(symbol, size, color, devicePixelRatio);
}

void OnboardingServiceGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap glyph = pixmap(m_symbol, m_size, m_color, devicePixelRatioF());
    painter.drawPixmap((width() - m_size) / 2, 1, glyph);
}

namespace OnboardingServiceRows {

QColor green()
{
    return QColor(48, 209, 88);
}

QColor telegramBlue()
{
    return QColor::fromRgbF(0.0f, 0.533f, 0.8f);
}

IntegrationRow::IntegrationRow(const QString &title, const QString &subtitle, const QString &symbol,
    std::function<void()> connect, QWidget *parent)
    : QWidget(parent)
    , m_glyph(new OnboardingServiceGlyph(symbol, VantrelTheme::accent()))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_glyph, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(OnboardingChrome::label(title, "headline", VantrelTheme::textPrimary(), QFont::DemiBold));
    texts->addWidget(OnboardingChrome::label(subtitle, "caption", VantrelTheme::textSecondary()));
    row->addLayout(texts, 1);
    m_connectedLabel = new QWidget;
    auto *connected = new QHBoxLayout(m_connectedLabel);
    connected->setContentsMargins(0, 0, 0, 0);
    connected->setSpacing(4);
    connected->addWidget(glyphLabel(QStringLiteral("checkmark.circle.fill"), 12, green(), devicePixelRatioF()));
    connected->addWidget(OnboardingChrome::label(QStringLiteral("Connected"), "caption", green(), QFont::DemiBold));
    row->addWidget(m_connectedLabel, 0, Qt::AlignVCenter);
    m_button = new QPushButton(QStringLiteral("Connect"));
    // The prominent look at the small control size.
    m_button->setStyleSheet(OnboardingChrome::prominentButtonStyle()
        + QStringLiteral("QPushButton { min-width: 0px; padding: 3px 12px; border-radius: 6px; }"));
    m_button->setFont(OnboardingChrome::font("caption", QFont::DemiBold));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setAccessibleName(QStringLiteral("Connect %1").arg(title));
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    if (connect)
        QObject::connect(m_button, &QPushButton::clicked, this, [connect] { connect(); });
    else
        m_button->hide();
    m_button->setProperty("hasAction", bool(connect));
    setConnected(false);
}

void IntegrationRow::setConnected(bool connected)
{
    m_connected = connected;
    m_glyph->setColor(connected ? green() : VantrelTheme::accent());
    m_connectedLabel->setVisible(connected);
    m_button->setVisible(!connected && m_button->property("hasAction").toBool());
}

ConnectedServiceRow::ConnectedServiceRow(
    const QString &title, const QString &subtitle, const QString &symbol, bool connected, QWidget *parent)
    : QWidget(parent)
    , m_glyph(new OnboardingServiceGlyph(symbol, VantrelTheme::accent()))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_glyph, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(OnboardingChrome::label(title, "headline", VantrelTheme::textPrimary(), QFont::DemiBold));
    auto *badge = OnboardingChrome::label(QStringLiteral("Connected"), "caption", green(), QFont::DemiBold);
    badge->setContentsMargins(8, 2, 8, 2);
    QColor fill = green();
    fill.setAlphaF(0.15f);
    const int radius = (badge->sizeHint().height() + 1) / 2;
    badge->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: %2px; }").arg(fill.name(QColor::HexArgb)).arg(radius));
    m_badge = badge;
    head->addWidget(badge);
    head->addStretch(1);
    texts->addLayout(head);
    m_subtitle = OnboardingChrome::label(subtitle, "subheadline", VantrelTheme::textSecondary());
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    setConnected(connected);
}

void ConnectedServiceRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

void ConnectedServiceRow::setConnected(bool connected)
{
    m_connected = connected;
    m_glyph->setColor(connected ? green() : VantrelTheme::accent());
    m_badge->setVisible(connected);
}

} // namespace OnboardingServiceRows

OnboardingQrCodeView::OnboardingQrCodeView(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
}

void OnboardingQrCodeView::setLink(const QString &link)
{
    if (link == m_link && m_code)
        return;
    m_link = link;
    m_code = QrCodeMatrix::encode(link.toUtf8());
    setAccessibleName(m_code ? QStringLiteral("QR code of the pairing link") : QStringLiteral("QR failed"));
    update();
}

void OnboardingQrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(clip, Qt::white);
    if (!m_code) {
        painter.setPen(QColor(142, 142, 147));
        painter.setFont(OnboardingChrome::font("caption"));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("QR failed"));
        return;
    }
    // Drawn in device pixels, each module a whole number of them.
    const qreal ratio = devicePixelRatioF();
    const int pixels = qRound(side * ratio);
    QImage image = m_code->render(pixels);
    image.setDevicePixelRatio(ratio);
    painter.setClipPath(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(0, 0), image);
}

OnboardingTelegramPairingView::OnboardingTelegramPairingView(OnboardingConnectedServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_code(new OnboardingQrCodeView)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(
        new OnboardingServiceGlyph(QStringLiteral("paperplane.fill"), VantrelTheme::accent()), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(
        OnboardingChrome::label(QStringLiteral("Telegram"), "headline", VantrelTheme::textPrimary(), QFont::DemiBold));
    QLabel *hint
        = OnboardingChrome::label(QStringLiteral("Scan this QR code with your phone camera, or tap the link below."),
            "subheadline", VantrelTheme::textSecondary());
    hint->setWordWrap(true);
    texts->addWidget(hint);
    header->addLayout(texts, 1);
    column->addLayout(header);
    column->addSpacing(4);
    column->addWidget(m_code, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    m_open = new QPushButton(QStringLiteral("Open in Telegram"));
    m_open->setFlat(true);
    m_open->setCursor(Qt::PointingHandCursor);
    m_open->setFont(OnboardingChrome::font("caption", QFont::Medium));
    m_open->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 2px "
                                         "6px; } QPushButton:focus { text-decoration: underline; }")
                              .arg(VantrelTheme::accent().name()));
    connect(m_open, &QPushButton::clicked, this, [this] { m_services.openPairingLink(); });
    column->addWidget(m_open, 0, Qt::AlignHCenter);
    auto *waiting = new QHBoxLayout;
    waiting->setSpacing(6);
    waiting->addStretch(1);
    auto *spinner = new BusySpinner(12);
    QPalette ink = spinner->palette();
    ink.setColor(QPalette::WindowText, VantrelTheme::textMuted());
    spinner->setPalette(ink);
    waiting->addWidget(spinner);
    waiting->addWidget(
        OnboardingChrome::label(QStringLiteral("Waiting for connection\u2026"), "caption", VantrelTheme::textMuted()));
    waiting->addStretch(1);
    column->addLayout(waiting);
    sync();
}

void OnboardingTelegramPairingView::sync()
{
    m_code->setLink(m_services.telegramPairingLink().value_or(QString()));
}

OnboardingTelegramBlock::OnboardingTelegramBlock(OnboardingConnectedServices &services, Style style, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_style(style)
    , m_idle(new QWidget)
    , m_pairing(new OnboardingTelegramPairingView(services))
    , m_connected(new OnboardingServiceRows::ConnectedServiceRow(
          QStringLiteral("Telegram"), QStringLiteral("Connected"), QStringLiteral("paperplane.fill"), true))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *idle = new QVBoxLayout(m_idle);
    idle->setContentsMargins(0, 0, 0, 0);
    idle->setSpacing(8);
    const auto startPairing
        = [this] { runDetached(m_services.startTelegramPairing(), QStringLiteral("Onboarding: Telegram pairing")); };
    if (style == Style::connectTools) {
        auto *row = new OnboardingServiceRows::IntegrationRow(QStringLiteral("Telegram"),
            QStringLiteral("Message your agent from your phone"), QStringLiteral("paperplane.fill"), startPairing);
        m_connect = row->connectButton();
        idle->addWidget(row);
    } else {
        idle->addWidget(new OnboardingServiceRows::ConnectedServiceRow(QStringLiteral("Telegram"),
            QStringLiteral("Message your agent from your phone anytime."), QStringLiteral("paperplane.fill"), false));
        m_connect = new QPushButton;
        m_connect->setCursor(Qt::PointingHandCursor);
        m_connect->setAccessibleName(QStringLiteral("Connect Telegram"));
        m_connect->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: none; border-radius: 8px; }"
                           "QPushButton:hover { background: %2; } QPushButton:disabled { background: %3; }"
                           "QPushButton:focus { border: 2px solid %4; }"
                           "QLabel { color: white; background: transparent; }")
                // A deeper shade of the brand blue: white on the brand blue itself is 3.9:1.
                .arg(OnboardingServiceRows::telegramBlue().darker(114).name(),
                    OnboardingServiceRows::telegramBlue().name(),
                    OnboardingServiceRows::telegramBlue().darker(130).name(), VantrelTheme::accentBorder().name()));
        auto *face = new QHBoxLayout(m_connect);
        face->setContentsMargins(16, 8, 16, 8);
        face->setSpacing(6);
        m_spinner = new BusySpinner(12);
        QPalette white = m_spinner->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        m_spinner->setPalette(white);
        m_spinner->setFixedSize(12, 12);
        face->addWidget(m_spinner);
        m_qrGlyph = glyphLabel(QStringLiteral("qrcode"), 12, Qt::white, 2.0);
        face->addWidget(m_qrGlyph);
        QLabel *text
            = OnboardingChrome::label(QStringLiteral("Connect Telegram"), "subheadline", Qt::white, QFont::Medium);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The button's style sheet reaches its children: the face's colour is set the same way.
        text->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        m_qrGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        face->addWidget(text);
        m_connect->setFixedSize(face->sizeHint());
        connect(m_connect, &QPushButton::clicked, this, startPairing);
        auto *line = new QHBoxLayout;
        line->setContentsMargins(38, 0, 0, 0);
        line->addWidget(m_connect);
        line->addStretch(1);
        idle->addLayout(line);
    }
    m_error = OnboardingChrome::label(QString(), "caption", VantrelTheme::danger());
    m_error->setWordWrap(true);
    m_error->setContentsMargins(38, 0, 0, 0);
    idle->addWidget(m_error);
    column->addWidget(m_idle);
    column->addWidget(m_pairing);
    column->addWidget(m_connected);
    connect(&m_services, &OnboardingConnectedServices::changed, this, &OnboardingTelegramBlock::sync);
    sync();
}

void OnboardingTelegramBlock::sync()
{
    using Block = OnboardingConnectedServices::TelegramBlock;
    const Block block = m_services.telegramBlock();
    // Focus on a face that goes away moves to the face that replaces it.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_idle->setVisible(block == Block::connectButton);
    m_pairing->setVisible(block == Block::qrPairing);
    m_connected->setVisible(block == Block::connected);
    m_pairing->sync();
    m_connected->setSubtitle(m_services.telegramConnectedSubtitle());
    const bool loading = m_services.telegramPairingLoading();
    m_connect->setEnabled(!loading);
    if (m_spinner) {
        m_spinner->setVisible(loading);
        m_qrGlyph->setVisible(!loading);
    }
    const std::optional<QString> &error = m_services.telegramPairingError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    if (hadFocus && !isAncestorOf(QApplication::focusWidget())) {
        if (block == Block::qrPairing)
            m_pairing->openButton()->setFocus(Qt::OtherFocusReason);
        else if (block == Block::connectButton)
            m_connect->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace vantrel
