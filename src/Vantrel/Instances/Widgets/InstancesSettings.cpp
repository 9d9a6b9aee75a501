#include "Vantrel/Instances/Widgets/InstancesSettings.h"

#include "Vantrel/Instances/InstancePresentation.h"
#include "Vantrel/Instances/InstancesStore.h"
#include "Vantrel/StatusItem/StatusGlyphs.h"
#include "Vantrel/Support/DeviceModelCatalog.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/AppControlsStyle.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "VantrelKit/Async/Detached.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace vantrel {

namespace {

namespace IP = InstancePresentation;

QColor fadedTextColor(const QPalette &palette)
{
    return ReadableColors::faded(palette, 0.62);
}

QColor presenceColor(IP::Presence presence)
{
    switch (presence) {
    case IP::Presence::active:
        return QColor(0x30, 0xb0, 0x50);
    case IP::Presence::idle:
        return QColor(0xe0, 0xb0, 0x00);
    case IP::Presence::stale:
        break;
    }
    return QColor(0x8e, 0x8e, 0x93);
}

QFont scaledFont(const QFont &base, double factor, bool bold = false)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

QLabel *instanceLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setWidgetTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// The Android robot head: a rounded head with two antennae, the eyes cut out.
class AndroidMark final : public QWidget
{
public:
    AndroidMark(int size, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QImage image(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double h = height();
        const QColor color = fadedTextColor(palette());
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const QSizeF head(0.92 * w, 0.68 * h);
        const QPointF headCentre(0.5 * w, 0.18 * h + 0.34 * h);
        QPainterPath headPath;
        const double radius = 0.28 * 0.68 * h;
        headPath.addRoundedRect(
            QRectF(headCentre - QPointF(head.width() / 2, head.height() / 2), head), radius, radius);
        p.drawPath(headPath);
        const QSizeF antenna(std::max(0.08 * w, 1.0), std::max(0.18 * h, 1.0));
        for (const auto &[x, angle] : { std::pair { 0.34, -25.0 }, std::pair { 0.66, 25.0 } }) {
            p.save();
            p.translate(x * w, 0.12 * h);
            p.rotate(angle);
            p.drawRect(QRectF(-antenna.width() / 2, -antenna.height() / 2, antenna.width(), antenna.height()));
            p.restore();
        }
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        const double eye = std::max(0.1 * w, 1.0);
        const double eyeY = 0.18 * h + 0.55 * 0.68 * h;
        p.drawEllipse(QPointF(0.38 * w, eyeY), eye / 2, eye / 2);
        p.drawEllipse(QPointF(0.62 * w, eyeY), eye / 2, eye / 2);
        p.end();
        QPainter(this).drawImage(0, 0, image);
    }
};

// A glyph of ours, tinted with the secondary colour; nothing when the name is unknown.
QWidget *platformGlyph(const QString &name, int size, QWidget *parent)
{
    if (name == QLatin1String("android"))
        return new AndroidMark(size, parent);
    if (!StatusGlyphs::has(name))
        return nullptr;
    auto *label = new QLabel(parent);
    const qreal ratio = parent ? parent->devicePixelRatioF() : 1.0;
    QImage image = StatusGlyphs::render(name, int(size * ratio), fadedTextColor(parent->palette()));
    image.setDevicePixelRatio(ratio);
    label->setPixmap(QPixmap::fromImage(image));
    label->setFixedSize(size, size);
    return label;
}

// An optional icon and a text in the footnote style.
QWidget *iconLabel(const std::optional<QString> &icon, const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (icon) {
        if (QWidget *image = platformGlyph(*icon, 12, box))
            layout->addWidget(image, 0, Qt::AlignVCenter);
    }
    auto *label = instanceLabel(text, box);
    label->setFont(scaledFont(box->font(), 0.9));
    layout->addWidget(label, 0, Qt::AlignVCenter);
    return box;
}

// One entry: focusable, with its summary as tooltip and a copy action (Ctrl+C, its context
// menu, and a screen reader's action).
class InstanceRow final : public QWidget, public DrawnControl
{
public:
    InstanceRow(const QString &summary, QWidget *parent)
        : QWidget(parent)
        , m_summary(summary)
    {
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(InstancesSettings::plainToolTip(summary));
        auto *copy = new QAction(copyActionName(), this);
        copy->setShortcut(QKeySequence::Copy);
        copy->setShortcutContext(Qt::WidgetShortcut);
        connect(copy, &QAction::triggered, this, [this] { copySummary(); });
        addAction(copy);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    QList<Action> readerActions() const override
    {
        return { { copyActionName(), [this] { copySummary(); } } };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The app's ring colour (3:1 on the pane whatever its palette), two pixels wide.
        QColor ring = AppControlsStyle::focusRingColor(palette());
        p.setPen(QPen(ring, 2));
        ring.setAlphaF(0.12);
        p.setBrush(ring);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    static QString copyActionName() { return QStringLiteral("Copy Debug Summary"); }
    void copySummary() const
    {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(m_summary);
    }

    QString m_summary;
};

} // namespace

QString InstancesSettings::plainToolTip(const QString &text)
{
    // "<qt>" makes the tool tip rich text, so the escaped text reads exactly as it came.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

InstancesSettings::InstancesSettings(InstancesStore *store, std::function<double()> nowMs, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_nowMs(std::move(nowMs))
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Connected Instances"), this);
    title->setFont(scaledFont(font(), 1.08, true));
    titles->addWidget(title);
    auto *subtitle
        = new QLabel(QStringLiteral("Latest presence beacons from Vantrel nodes. Updated periodically."), this);
    subtitle->setFont(scaledFont(font(), 0.9));
    subtitle->setWordWrap(true);
    setWidgetTextColor(subtitle, fadedTextColor(palette()));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    // The busy spinner that stands in for the Refresh button while the store loads.
    auto *spinner = new BusySpinner(18, this);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    m_spinner = spinner;
    header->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_refresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    {
        const qreal ratio = devicePixelRatioF();
        QImage icon = StatusGlyphs::render(
            QStringLiteral("arrow.clockwise"), int(14 * ratio), palette().color(QPalette::ButtonText));
        icon.setDevicePixelRatio(ratio);
        m_refresh->setIcon(QIcon(QPixmap::fromImage(icon)));
    }
    header->addWidget(m_refresh, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    m_empty = new QLabel(QStringLiteral("No instances reported yet."), this);
    setWidgetTextColor(m_empty, fadedTextColor(palette()));
    layout->addWidget(m_empty);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    scroll->setWidget(m_list);
    layout->addWidget(scroll, 1);

    if (m_store) {
        connect(m_store, &InstancesStore::changed, this, &InstancesSettings::rebuild);
        connect(m_refresh, &QPushButton::clicked, this, [store = m_store] {
            auto refreshing = [](QPointer<InstancesStore> target) -> QCoro::Task<void> {
                if (target)
                    co_await target->refresh();
            };
            runDetached(refreshing(store), QStringLiteral("Instances: refresh"));
        });
    }
    rebuild();
}

double InstancesSettings::nowMs() const
{
    return m_nowMs ? m_nowMs() : double(QDateTime::currentMSecsSinceEpoch());
}

QList<QWidget *> InstancesSettings::rows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (QWidget *row = m_listLayout->itemAt(i)->widget())
            rows.append(row);
    }
    return rows;
}

void InstancesSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_store && !m_started) {
        m_started = true;
        m_store->start();
    }
}

void InstancesSettings::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_store && m_started) {
        m_started = false;
        m_store->stop();
    }
}

void InstancesSettings::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}

void InstancesSettings::rebuild()
{
    if (!m_listLayout)
        return;
    const bool loading = m_store && m_store->isLoading();
    m_refresh->setVisible(!loading);
    m_spinner->setVisible(loading);

    if (m_store && m_store->lastError()) {
        m_status->setText(QStringLiteral("Error: ") + *m_store->lastError());
        setWidgetTextColor(m_status, QColor(0xd7, 0x3a, 0x31));
        m_status->show();
    } else if (m_store && m_store->statusMessage()) {
        m_status->setText(*m_store->statusMessage());
        setWidgetTextColor(m_status, fadedTextColor(palette()));
        m_status->show();
    } else {
        m_status->clear();
        m_status->hide();
    }

    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<InstanceInfo> instances = m_store ? m_store->instances() : QList<InstanceInfo>();
    m_empty->setVisible(instances.isEmpty());
    for (const InstanceInfo &info : instances)
        m_listLayout->addWidget(makeRow(info));
    m_listLayout->addStretch(1);
}

QWidget *InstancesSettings::makeRow(const InstanceInfo &info)
{
    const double now = nowMs();
    const auto device = DeviceModelCatalog::presentation(info.deviceFamily, info.modelIdentifier);
    const QColor secondary = fadedTextColor(palette());

    auto *row = new InstanceRow(info.text, m_list);
    // A reader names the row by its host; its lines are read inside it.
    row->setAccessibleName(info.host.value_or(QStringLiteral("unknown host")));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop);

    auto *iconBox = new QWidget(row);
    iconBox->setFixedSize(28, 29);
    auto *iconLayout = new QVBoxLayout(iconBox);
    iconLayout->setContentsMargins(0, 1, 0, 0);
    const QString symbol
        = IP::leadingDeviceSymbol(info, device, [](const QString &name) { return StatusGlyphs::has(name); });
    if (QWidget *icon = platformGlyph(symbol, symbol == QLatin1String("android") ? 24 : 26, iconBox))
        iconLayout->addWidget(icon, 0, Qt::AlignCenter);
    layout->addWidget(iconBox, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);

    // Name line.
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(8);
    auto *host = instanceLabel(info.host.value_or(QStringLiteral("unknown host")), row);
    host->setFont(scaledFont(font(), 0.95, true));
    nameLine->addWidget(host);
    const IP::PresenceStatus status = IP::presenceStatus(info.ts, now);
    auto *indicator = new QWidget(row);
    auto *indicatorLayout = new QHBoxLayout(indicator);
    indicatorLayout->setContentsMargins(0, 0, 0, 0);
    indicatorLayout->setSpacing(4);
    auto *dot = new QLabel(indicator);
    {
        const qreal ratio = devicePixelRatioF();
        QPixmap pixmap(QSize(6, 6) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(presenceColor(status.presence));
        p.drawEllipse(QRectF(0, 0, 6, 6));
        p.end();
        dot->setPixmap(pixmap);
        dot->setFixedSize(6, 6);
    }
    indicatorLayout->addWidget(dot, 0, Qt::AlignVCenter);
    auto *statusLabel = instanceLabel(status.label, indicator);
    statusLabel->setFont(scaledFont(font(), 0.85));
    setWidgetTextColor(statusLabel, secondary);
    indicatorLayout->addWidget(statusLabel);
    indicator->setToolTip(
        plainToolTip(QStringLiteral("Presence updated ") + IP::ageText(info.ts, now) + QLatin1Char('.')));
    indicator->setAccessibleName(status.label + QStringLiteral(" presence"));
    nameLine->addWidget(indicator);
    if (info.ip) {
        auto *ip = instanceLabel(QStringLiteral("(") + *info.ip + QStringLiteral(")"), row);
        ip->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        nameLine->addWidget(ip);
    }
    nameLine->addStretch(1);
    column->addLayout(nameLine);

    // Facts line.
    auto *facts = new QHBoxLayout;
    facts->setSpacing(8);
    if (info.version)
        facts->addWidget(iconLabel(QStringLiteral("shippingbox"), *info.version, row));
    if (const auto label = IP::deviceLabel(info, device))
        facts->addWidget(iconLabel(label->icon, label->text, row));
    if (info.mode)
        facts->addWidget(iconLabel(QStringLiteral("network"), *info.mode, row));
    facts->addStretch(1);
    column->addLayout(facts);

    // Activity line.
    const auto summary = IP::updateSummaryText(info, now);
    if (!IP::isGateway(info) && (info.lastInputSeconds || summary)) {
        auto *activity = new QHBoxLayout;
        activity->setSpacing(8);
        activity->addStretch(1);
        if (info.lastInputSeconds) {
            QWidget *idle = iconLabel(
                QStringLiteral("clock"), QString::number(*info.lastInputSeconds) + QStringLiteral("s ago"), row);
            setWidgetTextColor(idle, secondary);
            activity->addWidget(idle);
        }
        if (summary) {
            QWidget *update = iconLabel(QStringLiteral("arrow.clockwise"), *summary, row);
            setWidgetTextColor(update, secondary);
            update->setToolTip(plainToolTip(IP::reasonHelp(info.reason)));
            activity->addWidget(update);
        }
        column->addLayout(activity);
    }
    layout->addLayout(column, 1);
    return row;
}

} // namespace vantrel
