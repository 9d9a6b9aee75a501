#include "Vantrel/AccountSettings/Widgets/AccountSettingsRows.h"

#include "Vantrel/AccountSettings/Widgets/AccountGlyphs.h"
#include "Vantrel/MainWindow/VantrelTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

namespace vantrel {

namespace AccountRowStyle {

void setColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel *label(const QString &text, const QColor &color, int pointDelta, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + pointDelta);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    setColor(label, color);
    return label;
}

QColor systemGreen()
{
    return QColor(48, 209, 88);
}

} // namespace AccountRowStyle

GlyphLabel::GlyphLabel(const QString &symbol, int size, const QColor &color, QWidget *parent)
    : QLabel(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_color(color)
{
    setFixedSize(24, qMax(size, 20));
    setAlignment(Qt::AlignCenter);
    render();
}

void GlyphLabel::setSymbol(const QString &symbol, const QColor &color)
{
    m_symbol = symbol;
    m_color = color;
    render();
}

void GlyphLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        render();
    QLabel::changeEvent(event);
}

void GlyphLabel::showEvent(QShowEvent *event)
{
    render();
    QLabel::showEvent(event);
}

void GlyphLabel::render()
{
    setPixmap(AccountGlyphs::pixmap(m_symbol, m_size, m_color, qMax(2.0, devicePixelRatioF())));
}

RowButton::RowButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(6, 4, 6, 4);
    m_layout->setSpacing(12);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RowButton::sizeHint() const
{
    return m_layout->sizeHint();
}

void RowButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RowButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RowButton::paintEvent(QPaintEvent *)
{
    if (!m_hover && !hasFocus() && !isDown())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill(255, 255, 255, isDown() ? 20 : 10);
    painter.setBrush(fill);
    painter.setPen(hasFocus() ? QPen(VantrelTheme::accent(), 1.5) : Qt::NoPen);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

SettingsSection::SettingsSection(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(AccountRowStyle::label(title.toUpper(), VantrelTheme::textMuted(), -2, 600))
    , m_card(new QWidget())
    , m_rows(new QVBoxLayout(m_card))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title->setContentsMargins(4, 0, 0, 8);
    layout->addWidget(m_title);
    layout->addWidget(m_card);
    m_rows->setContentsMargins(14, 14, 14, 14);
    m_rows->setSpacing(0);
    m_card->setObjectName(QStringLiteral("settingsSectionCard"));
    m_card->installEventFilter(this);
}

bool SettingsSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_card && event->type() == QEvent::Paint) {
        QPainter painter(m_card);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(m_card->rect()), 12, 12);
        painter.fillPath(path, QColor(255, 255, 255, 13));
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsSection::addRow(QWidget *row)
{
    if (m_count > 0) {
        auto *divider = new QFrame(m_card);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, QColor(255, 255, 255, 20));
        divider->setPalette(palette);
        divider->setObjectName(QStringLiteral("sectionDivider"));
        m_rows->addSpacing(4);
        m_rows->addWidget(divider);
        m_rows->addSpacing(4);
    }
    m_rows->addWidget(row);
    ++m_count;
}

IntegrationRow::IntegrationRow(const QString &icon, const QString &name, const QString &description,
    const QColor &accentColor, const QString &connectPath, std::function<QString()> serviceBase,
    AccountUrlOpener openUrl, QWidget *parent)
    : QWidget(parent)
    , m_glyph(new GlyphLabel(icon, 16, accentColor))
    , m_accent(accentColor)
    , m_path(connectPath)
    , m_serviceBase(std::move(serviceBase))
    , m_openUrl(std::move(openUrl))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(12);
    row->addWidget(m_glyph);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(AccountRowStyle::label(name, Qt::white, 0, 500));
    texts->addWidget(AccountRowStyle::label(description, VantrelTheme::textMuted(), -1, 400));
    row->addLayout(texts);
    row->addStretch(1);

    auto *connect = new QPushButton(QStringLiteral("Connect"));
    connect->setFlat(true);
    connect->setCursor(Qt::PointingHandCursor);
    QFont font = connect->font();
    font.setWeight(QFont::Medium);
    connect->setFont(font);
    connect->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; background: transparent; }"
                       "QPushButton:focus { border: 1px solid %1; border-radius: 6px; }"
                       "QPushButton:hover { background: rgba(255,255,255,0.06); border-radius: 6px; }")
            .arg(accentColor.name()));
    QObject::connect(connect, &QPushButton::clicked, this, [this] {
        const QUrl url = connectUrl();
        if (url.isValid() && m_openUrl)
            m_openUrl(url);
    });
    m_connect = connect;
    row->addWidget(connect);

    m_badge = new QWidget();
    auto *badge = new QHBoxLayout(m_badge);
    badge->setContentsMargins(0, 0, 0, 0);
    badge->setSpacing(4);
    badge->addWidget(new GlyphLabel(QStringLiteral("checkmark.circle.fill"), 14, AccountRowStyle::systemGreen()));
    badge->addWidget(AccountRowStyle::label(QStringLiteral("Connected"), AccountRowStyle::systemGreen(), 0, 500));
    row->addWidget(m_badge);
    m_connected = true;
    setConnected(false);
}

void IntegrationRow::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    m_glyph->setSymbol(m_glyph->symbol(), connected ? AccountRowStyle::systemGreen() : m_accent);
    m_connect->setVisible(!connected);
    m_badge->setVisible(connected);
}

QUrl IntegrationRow::connectUrl() const
{
    const QString text = (m_serviceBase ? m_serviceBase() : QString()) + m_path;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    return url;
}

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(hasFocus() ? QPen(VantrelTheme::textPrimary(), 1.2) : Qt::NoPen);
    painter.setBrush(isChecked() ? AccountRowStyle::systemGreen() : QColor(255, 255, 255, 40));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

PreferenceToggle::PreferenceToggle(const QString &icon, const QString &title, std::function<bool()> read,
    std::function<void(bool)> write, QWidget *parent)
    : QWidget(parent)
    , m_switch(new ToggleSwitch())
    , m_read(std::move(read))
    , m_write(std::move(write))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(12);
    row->addWidget(new GlyphLabel(icon, 14, VantrelTheme::textSecondary()));
    auto *label = AccountRowStyle::label(title, Qt::white, 0, 500);
    label->setBuddy(m_switch);
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(m_switch);
    m_switch->setAccessibleName(title);
    reload();
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_write)
            m_write(on);
    });
}

void PreferenceToggle::reload()
{
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(m_read && m_read());
}

namespace {

void buildRow(RowButton *button, GlyphLabel *glyph, QLabel *title, bool trailingArrow)
{
    button->rowLayout()->addWidget(glyph);
    button->rowLayout()->addWidget(title);
    button->rowLayout()->addStretch(1);
    if (trailingArrow)
        button->rowLayout()->addWidget(new GlyphLabel(QStringLiteral("arrow.up.right"), 11, VantrelTheme::textMuted()));
    button->setAccessibleName(title->text());
}

} // namespace

SettingsLink::SettingsLink(const QString &icon, const QString &title, const QString &url, bool destructive,
    AccountUrlOpener openUrl, QWidget *parent)
    : RowButton(parent)
    , m_glyph(new GlyphLabel(icon, 14, destructive ? VantrelTheme::danger() : VantrelTheme::textSecondary()))
    , m_title(AccountRowStyle::label(title, destructive ? VantrelTheme::dangerText() : QColor(Qt::white), 0, 500))
{
    buildRow(this, m_glyph, m_title, true);
    connect(this, &QAbstractButton::clicked, this, [url, openUrl] {
        const QUrl target(url, QUrl::StrictMode);
        if (url.isEmpty() || !target.isValid() || target.scheme().isEmpty() || !openUrl)
            return;
        openUrl(target);
    });
}

SettingsButton::SettingsButton(
    const QString &icon, const QString &title, bool destructive, std::function<void()> action, QWidget *parent)
    : RowButton(parent)
    , m_glyph(new GlyphLabel(icon, 14, destructive ? VantrelTheme::danger() : VantrelTheme::textSecondary()))
    , m_title(AccountRowStyle::label(title, destructive ? VantrelTheme::dangerText() : QColor(Qt::white), 0, 500))
{
    buildRow(this, m_glyph, m_title, false);
    connect(this, &QAbstractButton::clicked, this, [action] {
        if (action)
            action();
    });
}

} // namespace vantrel
