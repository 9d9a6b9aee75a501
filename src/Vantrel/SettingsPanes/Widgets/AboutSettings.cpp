#include "Vantrel/SettingsPanes/Widgets/AboutSettings.h"

#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/Shell/UpdaterProviding.h"
#include "Vantrel/StatusItem/CritterIconRenderer.h"
#include "Vantrel/Support/DeploymentLinks.h"
#include "Vantrel/Support/Widgets/SettingsGlyphs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

namespace {

QLabel *centredLabel(const QString &text, QWidget *parent, qreal scale = 1.0, bool secondary = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    label->setFont(f);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The icon: 160 × 160 with rounded corners; hovered, it grows by 5 % with an accent glow.
class IconButton final : public QAbstractButton
{
public:
    IconButton(const QImage &image, QWidget *parent)
        : QAbstractButton(parent)
        , m_image(image)
    {
        setFixedSize(176, 176);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(u"Vantrel"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const bool hovered = underMouse();
        const qreal side = hovered ? 168 : 160;
        const QRectF target(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
        QPainterPath shape;
        shape.addRoundedRect(target, 24 * side / 160, 24 * side / 160);
        if (hovered) {
            QColor glow = palette().color(QPalette::Highlight);
            for (int i = 4; i >= 1; --i) {
                glow.setAlphaF(0.25 / 4);
                QPainterPath halo;
                halo.addRoundedRect(target.adjusted(-i, -i, i, i), 24 + i, 24 + i);
                painter.fillPath(halo, glow);
            }
        }
        painter.setClipPath(shape);
        painter.drawImage(target, m_image);
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    QImage m_image;
};

// A link row: glyph and title in the accent colour, the title underlined while hovered.
class LinkRow final : public QAbstractButton
{
public:
    LinkRow(const about::Link &link, QWidget *parent)
        : QAbstractButton(parent)
        , m_glyph(link.icon)
    {
        setText(link.title);
        setAccessibleName(link.title);
        setToolTip(link.url);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        return { 16 + 6 + fontMetrics().horizontalAdvance(text()) + 4, qMax(18, fontMetrics().height()) + 2 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor accent = palette().color(QPalette::Link);
        painter.drawPixmap(0, (height() - 16) / 2, SettingsGlyphs::pixmap(m_glyph, 16, accent, devicePixelRatioF()));
        QFont f = font();
        f.setUnderline(underMouse());
        painter.setFont(f);
        painter.setPen(accent);
        painter.drawText(rect().adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (hasFocus()) {
            QColor ring = accent;
            ring.setAlphaF(0.5);
            painter.setPen(QPen(ring, 1, Qt::DotLine));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    QString m_glyph;
};

QImage defaultIcon()
{
    const QIcon appIcon = QGuiApplication::windowIcon();
    if (!appIcon.isNull()) {
        const QImage image = appIcon.pixmap(QSize(320, 320)).toImage();
        if (!image.isNull())
            return image;
    }
    // The critter at rest, dark on a light tile so it reads in both themes.
    const QImage critter = CritterIconRenderer::makeRestingIcon(QColor(0x1f, 0x23, 0x2b));
    QImage tile(320, 320, QImage::Format_ARGB32_Premultiplied);
    tile.fill(QColor(0xf2, 0xf3, 0xf6));
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(40, 40, 240, 240), critter);
    return tile;
}

} // namespace

AboutSettings::AboutSettings(Dependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
    , m_updaterSettings(m_deps.updater, m_deps.defaults ? m_deps.defaults : UserDefaults::standard())
{
    if (m_deps.icon.isNull())
        m_deps.icon = defaultIcon();
    // The pane scrolls where the window is shorter than it (a laptop at 150 %), rather than
    // pressing its links onto each other.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 4, 24, 24);
    layout->setSpacing(8);

    auto *icon = new IconButton(m_deps.icon, this);
    m_iconButton = icon;
    connect(icon, &QAbstractButton::clicked, this, [this] { openLink(DeploymentLinks::sourceRepository()); });
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    {
        auto *identity = new QVBoxLayout;
        identity->setSpacing(3);
        QLabel *name = centredLabel(u"Vantrel"_s, this, 1.3);
        QFont f = name->font();
        f.setWeight(QFont::Bold);
        name->setFont(f);
        identity->addWidget(name);
        m_version = centredLabel(u"Version "_s + about::versionString(m_deps.info), this, 1.0, true);
        identity->addWidget(m_version);
        if (const auto built = about::buildTimestamp(m_deps.info)) {
            m_built = centredLabel(u"Built "_s + *built + about::buildSuffix(m_deps.info), this, 0.88, true);
            identity->addWidget(m_built);
        }
        QLabel *description = centredLabel(
            u"Tray companion for notifications, screenshots, and privileged agent actions."_s, this, 0.88, true);
        description->setContentsMargins(18, 0, 18, 0);
        identity->addWidget(description);
        layout->addLayout(identity);
    }

    {
        auto *links = new QVBoxLayout;
        links->setSpacing(6);
        links->setContentsMargins(0, 10, 0, 10);
        for (const about::Link &link : about::links()) {
            auto *row = new LinkRow(link, this);
            const QString url = link.url;
            connect(row, &QAbstractButton::clicked, this, [this, url] { openLink(url); });
            links->addWidget(row, 0, Qt::AlignHCenter);
            m_links.append(row);
        }
        layout->addLayout(links);
    }

    if (UpdaterProviding *updater = m_deps.updater) {
        auto *divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        layout->addSpacing(8);
        layout->addWidget(divider);
        layout->addSpacing(8);
        if (updater->isAvailable()) {
            m_autoCheck = new QCheckBox(u"Check for updates automatically"_s, this);
            m_autoCheck->setChecked(m_updaterSettings.autoCheckEnabled());
            connect(
                m_autoCheck, &QCheckBox::toggled, this, [this](bool on) { m_updaterSettings.setAutoCheckEnabled(on); });
            layout->addWidget(m_autoCheck, 0, Qt::AlignHCenter);
            m_checkNow = new QPushButton(u"Check for Updates\u2026"_s, this);
            connect(m_checkNow, &QPushButton::clicked, this, [this] { m_updaterSettings.checkForUpdates(); });
            layout->addSpacing(2);
            layout->addWidget(m_checkNow, 0, Qt::AlignHCenter);
        } else {
            m_unavailable = centredLabel(u"Updates unavailable in this build."_s, this, 1.0, true);
            m_unavailable->setContentsMargins(0, 4, 0, 0);
            layout->addWidget(m_unavailable);
        }
    }

    QLabel *notice
        = centredLabel(u"\u00A9 2026 The Vantrel contributors. Released under the MIT License."_s, this, 0.88, true);
    notice->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(notice);
    layout->addStretch(1);
}

AboutSettings::~AboutSettings() = default;

void AboutSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_updaterSettings.paneShown();
}

bool AboutSettings::openLink(const QString &url)
{
    const QUrl address(url, QUrl::StrictMode);
    if (!about::isOpenable(address))
        return false;
    if (m_deps.openUrl)
        m_deps.openUrl(address);
    else
        QDesktopServices::openUrl(address);
    return true;
}

QString AboutSettings::versionText() const
{
    return m_version->text();
}

QString AboutSettings::builtText() const
{
    return m_built ? m_built->text() : QString();
}

QStringList AboutSettings::linkTitles() const
{
    QStringList titles;
    for (QWidget *row : m_links)
        titles.append(row->accessibleName());
    return titles;
}

} // namespace vantrel
