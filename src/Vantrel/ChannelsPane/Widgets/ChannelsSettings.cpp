#include "Vantrel/ChannelsPane/Widgets/ChannelsSettings.h"

#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/ChannelsPane/WhatsAppQrImage.h"
#include "Vantrel/ChannelsPane/Widgets/ChannelConfigFormView.h"
#include "Vantrel/ChannelsPane/Widgets/ChannelGlyphPainter.h"
#include "Vantrel/Sessions/Widgets/SystemTints.h"
#include "Vantrel/Support/ColorAlpha.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/BesideOrBelowLayout.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "Vantrel/Support/Widgets/SettingsSidebarScroll.h"
#include "Vantrel/Support/Widgets/StatusPill.h"
#include "VantrelKit/Async/Detached.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    label->setFont(f);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QFont scaledFont(QFont f, double factor, QFont::Weight weight)
{
    f.setPointSizeF(f.pointSizeF() * factor);
    f.setWeight(weight);
    return f;
}

// A button that takes its spinner's place while busy: both sit in one row, one hidden.
QWidget *withSpinner(QPushButton *button, QWidget **spinner, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    button->setParent(box);
    layout->addWidget(button);
    auto *busy = new BusySpinner(14, box);
    busy->setAccessibleName(u"Working"_s);
    busy->hide();
    layout->addWidget(busy);
    *spinner = busy;
    return box;
}

void setBusy(QPushButton *button, QWidget *spinner, bool busy)
{
    if (!button || !spinner)
        return;
    const bool hadFocus = button->hasFocus();
    button->setVisible(!busy);
    spinner->setVisible(busy);
    if (!busy && hadFocus)
        button->setFocus();
}

// A sidebar entry: the tint dot, the title and the summary; highlighted when selected.
class ChannelRow final : public QAbstractButton, public PageTabButton
{
public:
    explicit ChannelRow(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
    }
    void show(const QString &title, const QString &summary, const QColor &tint, bool selected)
    {
        setCurrentPage(selected);
        if (m_title == title && m_summary == summary && m_tint == tint)
            return;
        m_title = title;
        m_summary = summary;
        m_tint = tint;
        setAccessibleName(title + u", "_s + summary);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics title(font());
        const QFontMetrics caption(captionFont());
        return { 8 + 8 + 10 + std::max(title.horizontalAdvance(m_title), caption.horizontalAdvance(m_summary)) + 20,
            title.height() + caption.height() + 2 + 16 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 10, 10);
        const QColor accent = palette().color(QPalette::Highlight);
        if (isCurrentPage())
            painter.fillPath(shape, withAlphaScaled(accent, 0.18));
        else if (underMouse())
            painter.fillPath(shape, withAlphaScaled(palette().color(QPalette::WindowText), 0.06));
        if (hasFocus()) {
            painter.setPen(QPen(withAlphaScaled(accent, 0.8), 1.5));
            painter.drawPath(shape);
        }
        const QFontMetrics title(font());
        const QFontMetrics caption(captionFont());
        const int textHeight = title.height() + 2 + caption.height();
        const int top = (height() - textHeight) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint);
        painter.drawEllipse(QRectF(10, top + (title.height() - 8) / 2.0, 8, 8));
        const int x = 10 + 8 + 8;
        const int w = width() - x - 8;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(QRect(x, top, w, title.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            title.elidedText(m_title, Qt::ElideRight, w));
        painter.setFont(captionFont());
        painter.setPen(SystemTints::secondary(palette()));
        painter.drawText(QRect(x, top + title.height() + 2, w, caption.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption.elidedText(m_summary, Qt::ElideRight, w));
    }

private:
    QFont captionFont() const { return scaledFont(font(), 0.85, QFont::Normal); }

    QString m_title;
    QString m_summary;
    QColor m_tint;
};

} // namespace

ChannelsSettings::ChannelsSettings(ChannelsStore *store, Clock now, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_now(std::move(now))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    m_sidebar = new SettingsSidebarScroll(this);
    m_sidebar->setAccessibleName(u"Channels"_s);
    layout->addWidget(m_sidebar);

    // As narrow as its content allows: a fixed minimum made for one font size pushed the detail
    // past the pane's edge beside the sidebar under a larger one.
    m_detailStack = new QStackedWidget(this);
    m_detailStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(m_detailStack, 1);

    m_emptyDetail = new QWidget(m_detailStack);
    auto *empty = new QVBoxLayout(m_emptyDetail);
    empty->setContentsMargins(20, 8, 12, 8);
    QLabel *emptyTitle = plainLabel(u"Channels"_s, m_emptyDetail);
    emptyTitle->setFont(scaledFont(font(), 1.3, QFont::DemiBold));
    empty->addWidget(emptyTitle);
    QLabel *emptyBody = plainLabel(u"Select a channel to view status and settings."_s, m_emptyDetail);
    emptyBody->setForegroundRole(QPalette::PlaceholderText);
    empty->addWidget(emptyBody);
    empty->addStretch(1);
    m_detailStack->addWidget(m_emptyDetail);

    m_detailScroll = new QScrollArea(m_detailStack);
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    m_detailScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detailStack->addWidget(m_detailScroll);

    connect(store, &ChannelsStore::snapshotChanged, this, &ChannelsSettings::snapshotChanged);
    connect(store, &ChannelsStore::isRefreshingChanged, this, &ChannelsSettings::updateActions);
    connect(store, &ChannelsStore::whatsappBusyChanged, this, &ChannelsSettings::updateActions);
    connect(store, &ChannelsStore::telegramBusyChanged, this, &ChannelsSettings::updateActions);
    connect(store, &ChannelsStore::whatsappLoginMessageChanged, this, &ChannelsSettings::updateLinking);
    connect(store, &ChannelsStore::whatsappLoginQrDataUrlChanged, this, &ChannelsSettings::updateLinking);
    connect(store, &ChannelsStore::configStatusChanged, this, &ChannelsSettings::updateConfigEditor);
    connect(store, &ChannelsStore::isSavingConfigChanged, this, &ChannelsSettings::updateConfigEditor);
    connect(store, &ChannelsStore::configDirtyChanged, this, &ChannelsSettings::updateConfigEditor);
    connect(store, &ChannelsStore::configLoadedChanged, this, &ChannelsSettings::updateConfigEditor);

    m_ordered = channelstatus::orderedChannels(m_store->snapshot());
    rebuildSidebar();
    rebuildDetail();
}

ChannelsSettings::~ChannelsSettings() = default;

void ChannelsSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_store->start();
    ensureSelection();
}

void ChannelsSettings::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Only a real hide ends the polling, not the window being minimised.
    if (!isVisible())
        m_store->stop();
}

void ChannelsSettings::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateSidebar();
        updateHeader();
    }
}

void ChannelsSettings::selectChannel(const ChannelItem &item)
{
    if (m_selected == item)
        return;
    m_selected = item;
    updateSidebar();
    rebuildDetail();
}

void ChannelsSettings::snapshotChanged()
{
    const QList<ChannelItem> ordered = channelstatus::orderedChannels(m_store->snapshot());
    const bool listChanged = ordered != m_ordered;
    m_ordered = ordered;
    rebuildSidebar();
    if (listChanged)
        ensureSelection();
    updateHeader();
}

void ChannelsSettings::ensureSelection()
{
    const auto next = channelstatus::ensureSelection(m_store->snapshot(), m_selected);
    if (next == m_selected)
        return;
    m_selected = next;
    updateSidebar();
    rebuildDetail();
}

QColor ChannelsSettings::tintColor(ChannelTint tint) const
{
    switch (tint) {
    case ChannelTint::green:
        return SystemTints::color(SystemTints::Name::okGreen, palette());
    case ChannelTint::orange:
        return SystemTints::color(SystemTints::Name::orange, palette());
    case ChannelTint::red:
        return SystemTints::color(SystemTints::Name::red, palette());
    case ChannelTint::grey:
        break;
    }
    return SystemTints::secondary(palette());
}

// ---- sidebar ----

void ChannelsSettings::rebuildSidebar()
{
    const auto &snapshot = m_store->snapshot();
    const QList<ChannelItem> enabled = channelstatus::enabledChannels(snapshot);
    const QList<ChannelItem> available = channelstatus::availableChannels(snapshot);
    QStringList titles;
    QList<ChannelItem> items;
    if (!enabled.isEmpty())
        titles.append(u"Configured"_s);
    if (!available.isEmpty())
        titles.append(u"Available"_s);
    items << enabled << available;
    // The same rows in the same groups: only their texts and colours change (keeps the focus).
    if (titles == m_sectionTitles && items == m_sidebarItems && !m_rows.isEmpty()) {
        updateSidebar();
        return;
    }
    m_sectionTitles = titles;
    m_sidebarItems = items;
    QVBoxLayout *layout = m_sidebar->contentLayout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_rows.clear();
    const auto addSection = [&](const QString &title, const QList<ChannelItem> &list) {
        if (list.isEmpty())
            return;
        QLabel *header = plainLabel(title.toUpper(), m_sidebar->widget());
        header->setFont(scaledFont(font(), 0.8, QFont::DemiBold));
        header->setForegroundRole(QPalette::PlaceholderText);
        header->setContentsMargins(6, m_rows.isEmpty() ? 2 : 10, 0, 2);
        layout->addWidget(header);
        for (const ChannelItem &channel : list) {
            auto *row = new ChannelRow(m_sidebar->widget());
            connect(row, &QAbstractButton::clicked, this, [this, channel] { selectChannel(channel); });
            layout->addWidget(row);
            m_rows.append(row);
        }
    };
    addSection(u"Configured"_s, enabled);
    addSection(u"Available"_s, available);
    layout->addStretch(1);
    updateSidebar();
}

void ChannelsSettings::updateSidebar()
{
    const auto &snapshot = m_store->snapshot();
    for (qsizetype i = 0; i < m_rows.size() && i < m_sidebarItems.size(); ++i) {
        const ChannelItem &channel = m_sidebarItems.at(i);
        static_cast<ChannelRow *>(m_rows.at(i))
            ->show(channel.title, channelstatus::channelSummary(snapshot, channel.id),
                tintColor(channelstatus::channelTint(snapshot, channel.id)), m_selected == channel);
    }
}

QStringList ChannelsSettings::sidebarSectionTitles() const
{
    return m_sectionTitles;
}

QList<ChannelItem> ChannelsSettings::sidebarItems() const
{
    return m_sidebarItems;
}

bool ChannelsSettings::showsEmptyDetail() const
{
    return m_detailStack->currentWidget() == m_emptyDetail;
}

// ---- detail ----

void ChannelsSettings::rebuildDetail()
{
    m_title = nullptr;
    m_statusBadge = nullptr;
    m_lastCheck = nullptr;
    m_errorBadge = nullptr;
    m_details = nullptr;
    m_logout = nullptr;
    m_refresh = nullptr;
    m_loginMessage = nullptr;
    m_qrImage = nullptr;
    m_showQr = nullptr;
    m_showQrSpinner = nullptr;
    m_relink = nullptr;
    m_configForm = nullptr;
    m_configStatus = nullptr;
    m_save = nullptr;
    m_saveSpinner = nullptr;
    m_reload = nullptr;
    if (QWidget *old = m_detailScroll->takeWidget())
        old->deleteLater();
    m_detail = nullptr;
    if (!m_selected) {
        m_detailStack->setCurrentWidget(m_emptyDetail);
        return;
    }
    m_detail = new QWidget;
    auto *column = new QVBoxLayout(m_detail);
    column->setContentsMargins(20, 8, 12, 12);
    column->setSpacing(12);
    column->addWidget(buildHeader(*m_selected));
    auto *divider = new QFrame(m_detail);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    if (m_selected->id == u"whatsapp"_s)
        column->addWidget(buildLinkingSection());
    column->addWidget(buildConfigEditorSection(m_selected->id));
    column->addStretch(1);
    m_detailScroll->setWidget(m_detail);
    m_detailStack->setCurrentWidget(m_detailScroll);
    updateHeader();
    updateActions();
    updateLinking();
    updateConfigEditor();
}

QWidget *ChannelsSettings::buildHeader(const ChannelItem &channel)
{
    auto *header = new QWidget(m_detail);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // The title with its badge, and the buttons at the trailing edge; below the title where
    // the column is too narrow for both (a larger font), never past its edge.
    auto *first = new BesideOrBelowLayout;
    first->setSpacing(8);
    first->setSecondAtTrailingEdge(true);
    auto *titleRow = new QWidget(header);
    auto *titles = new QHBoxLayout(titleRow);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(8);
    auto *glyph = new QLabel(titleRow);
    const QFont titleFont = scaledFont(font(), 1.3, QFont::DemiBold);
    const int glyphSize = QFontMetrics(titleFont).height();
    glyph->setPixmap(
        channelGlyphPixmap(channel.systemImage, glyphSize, palette().color(QPalette::WindowText), devicePixelRatioF()));
    titles->addWidget(glyph);
    m_title = plainLabel(channel.detailTitle, titleRow);
    m_title->setFont(titleFont);
    titles->addWidget(m_title);
    m_statusBadge = new StatusPill(titleRow);
    m_statusBadge->setFillOpacity(0.16);
    titles->addWidget(m_statusBadge);
    first->addWidget(titleRow);

    auto *actionsRow = new QWidget(header);
    auto *actions = new QHBoxLayout(actionsRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    if (channel.id == u"whatsapp"_s || channel.id == u"telegram"_s) {
        m_logout = new QPushButton(u"Logout"_s, actionsRow);
        const bool whatsapp = channel.id == u"whatsapp"_s;
        connect(m_logout, &QPushButton::clicked, this, [this, whatsapp] {
            if (whatsapp)
                runDetached(m_store->logoutWhatsApp(), QStringLiteral("Channels: log out of WhatsApp"));
            else
                runDetached(m_store->logoutTelegram(), QStringLiteral("Channels: log out of Telegram"));
        });
        actions->addWidget(m_logout);
    }
    m_refresh = new SettingsRefreshButton(actionsRow);
    connect(m_refresh, &SettingsRefreshButton::triggered, this,
        [this] { runDetached(m_store->refresh(true), QStringLiteral("Channels: refresh")); });
    actions->addWidget(m_refresh);
    first->addWidget(actionsRow);
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    m_lastCheck = captionLabel(QString(), header);
    second->addWidget(m_lastCheck);
    m_errorBadge = new StatusPill(header);
    m_errorBadge->setText(u"Error"_s);
    m_errorBadge->setFillOpacity(0.15);
    second->addWidget(m_errorBadge);
    second->addStretch(1);
    column->addLayout(second);

    m_details = captionLabel(QString(), header);
    column->addWidget(m_details);
    return header;
}

void ChannelsSettings::updateHeader()
{
    if (!m_selected || !m_statusBadge)
        return;
    const auto &snapshot = m_store->snapshot();
    const QString &id = m_selected->id;
    const QDateTime now = m_now();
    m_statusBadge->setText(channelstatus::channelSummary(snapshot, id));
    m_statusBadge->setTint(tintColor(channelstatus::channelTint(snapshot, id)));
    m_lastCheck->setText(u"Last check "_s + channelstatus::channelLastCheckText(snapshot, id, now));
    m_errorBadge->setTint(SystemTints::color(SystemTints::Name::red, palette()));
    m_errorBadge->setVisible(channelstatus::channelHasError(snapshot, id));
    const auto details = channelstatus::channelDetails(snapshot, id, now);
    m_details->setText(details.value_or(QString()));
    m_details->setVisible(details.has_value());
}

QString ChannelsSettings::headerStatusText() const
{
    return m_statusBadge ? m_statusBadge->text() : QString();
}

QString ChannelsSettings::headerLastCheckText() const
{
    return m_lastCheck ? m_lastCheck->text() : QString();
}

std::optional<QString> ChannelsSettings::headerDetailsText() const
{
    if (!m_details || m_details->isHidden())
        return std::nullopt;
    return m_details->text();
}

bool ChannelsSettings::headerShowsError() const
{
    return m_errorBadge && !m_errorBadge->isHidden();
}

void ChannelsSettings::updateActions()
{
    if (m_refresh) {
        m_refresh->setLoading(m_store->isRefreshing());
        m_refresh->setEnabled(!m_store->isRefreshing());
    }
    if (m_logout && m_selected)
        m_logout->setEnabled(m_selected->id == u"whatsapp"_s ? !m_store->whatsappBusy() : !m_store->telegramBusy());
    if (m_showQr) {
        const bool busy = m_store->whatsappBusy();
        setBusy(m_showQr, m_showQrSpinner, busy);
        m_showQr->setEnabled(!busy);
        m_relink->setEnabled(!busy);
    }
}

// ---- WhatsApp linking ----

QWidget *ChannelsSettings::buildLinkingSection()
{
    auto *group = new QGroupBox(u"Linking"_s, m_detail);
    auto *column = new QVBoxLayout(group);
    column->setSpacing(10);
    m_loginMessage = captionLabel(QString(), group);
    column->addWidget(m_loginMessage);
    m_qrImage = new QLabel(group);
    m_qrImage->setFixedSize(180, 180);
    m_qrImage->setAccessibleName(u"WhatsApp link code"_s);
    column->addWidget(m_qrImage);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_showQr = new QPushButton(u"Show QR"_s);
    m_showQr->setDefault(true);
    buttons->addWidget(withSpinner(m_showQr, &m_showQrSpinner, group));
    connect(m_showQr, &QPushButton::clicked, this, [this] {
        runDetached(m_store->startWhatsAppLogin(false, true), QStringLiteral("Channels: start the WhatsApp login"));
    });
    m_relink = new QPushButton(u"Relink"_s, group);
    connect(m_relink, &QPushButton::clicked, this, [this] {
        runDetached(m_store->startWhatsAppLogin(true, true), QStringLiteral("Channels: start the WhatsApp login"));
    });
    buttons->addWidget(m_relink);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return group;
}

void ChannelsSettings::updateLinking()
{
    if (!m_loginMessage)
        return;
    const auto &message = m_store->whatsappLoginMessage();
    m_loginMessage->setText(message.value_or(QString()));
    m_loginMessage->setVisible(message.has_value());
    const auto image = whatsappqr::imageFromDataUrl(m_store->whatsappLoginQrDataUrl());
    m_qrImage->setVisible(image.has_value());
    if (!image) {
        m_qrImage->clear();
        return;
    }
    // Each code module stays a sharp square: no smoothing when scaling.
    const qreal ratio = devicePixelRatioF();
    const int side = int(180 * ratio);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, side, side), 8 * ratio, 8 * ratio);
        painter.setClipPath(clip);
        painter.drawImage(
            QRect(0, 0, side, side), image->scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    pixmap.setDevicePixelRatio(ratio);
    m_qrImage->setPixmap(pixmap);
}

// ---- configuration editor ----

QWidget *ChannelsSettings::buildConfigEditorSection(const QString &channelId)
{
    auto *section = new QWidget(m_detail);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *group = new QGroupBox(u"Configuration"_s, section);
    auto *groupColumn = new QVBoxLayout(group);
    groupColumn->setSpacing(10);
    m_configForm = new ChannelConfigFormView(m_store, channelId, group);
    groupColumn->addWidget(m_configForm);
    column->addWidget(group);
    m_configStatus = captionLabel(QString(), section);
    column->addWidget(m_configStatus);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_save = new QPushButton(u"Save"_s);
    m_save->setDefault(true);
    buttons->addWidget(withSpinner(m_save, &m_saveSpinner, section));
    connect(m_save, &QPushButton::clicked, this,
        [this] { runDetached(m_store->saveConfigDraft(), QStringLiteral("Channels: save the config draft")); });
    m_reload = new QPushButton(u"Reload"_s, section);
    connect(m_reload, &QPushButton::clicked, this,
        [this] { runDetached(m_store->loadConfig(), QStringLiteral("Channels: reload the config")); });
    buttons->addWidget(m_reload);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return section;
}

void ChannelsSettings::updateConfigEditor()
{
    if (!m_save)
        return;
    const auto &status = m_store->configStatus();
    m_configStatus->setText(status.value_or(QString()));
    m_configStatus->setVisible(status.has_value());
    const bool saving = m_store->isSavingConfig();
    setBusy(m_save, m_saveSpinner, saving);
    // Only a loaded configuration with edits is saved: a draft edited after a failed load would
    // replace the whole configuration.
    m_save->setEnabled(!saving && m_store->configDirty() && m_store->configLoaded());
    m_reload->setEnabled(!saving);
}

} // namespace vantrel
