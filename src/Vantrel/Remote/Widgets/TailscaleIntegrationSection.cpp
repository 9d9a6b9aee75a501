#include "Vantrel/Remote/Widgets/TailscaleIntegrationSection.h"

#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Remote/TailscaleExposureSettings.h"
#include "Vantrel/Remote/TailscaleService.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/TextSupport.h"
#include "Vantrel/Support/Widgets/BesideOrBelowLayout.h"
#include "Vantrel/Support/Widgets/PaletteStyleSheet.h"
#include "Vantrel/Support/Widgets/ShownToUser.h"
#include "VantrelKit/Async/Detached.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace vantrel {

namespace {

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QPushButton *smallButton(const QString &text, QWidget *parent, bool flat = false)
{
    auto *button = new QPushButton(text, parent);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    button->setFont(font);
    button->setFlat(flat);
    if (flat) {
        button->setCursor(Qt::PointingHandCursor);
        // Link-coloured while usable; a disabled card dims it like any other text.
        QPalette palette = button->palette();
        for (const auto group : { QPalette::Active, QPalette::Inactive })
            palette.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::Link));
        button->setPalette(palette);
    }
    return button;
}

} // namespace

// Load once, one status check, then the periodic refresh while the card is shown.
QCoro::Task<void> TailscaleIntegrationSection::appear(QPointer<TailscaleIntegrationSection> self,
    QPointer<TailscaleExposureSettings> settings, QPointer<TailscaleService> service)
{
    if (settings)
        co_await settings->loadConfig();
    if (service)
        co_await service->checkTailscaleStatus();
    if (!self)
        co_return;
    self->m_checkedOnce = true;
    self->m_shown->update();
}

TailscaleIntegrationSection::TailscaleIntegrationSection(TailscaleExposureSettings *settings, TailscaleService *service,
    std::chrono::milliseconds statusInterval, QWidget *parent)
    : QFrame(parent)
    , m_settings(settings)
    , m_service(service)
{
    setObjectName(QStringLiteral("TailscaleIntegrationSection"));
    setMinimumWidth(420);
    setFrameShape(QFrame::StyledPanel);
    m_statusTimer.setInterval(statusInterval);
    connect(&m_statusTimer, &QTimer::timeout, this, &TailscaleIntegrationSection::startStatusCheck);
    // After the first check, the status is looked at again while the card is in front of the user.
    m_shown = new ShownToUser(this);
    m_shown->drive(&m_statusTimer, [this] { return m_checkedOnce; });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 12);
    outer->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Tailscale (dashboard access)"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    outer->addWidget(title);

    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    outer->addWidget(m_body);

    // Status row.
    auto *statusRow = new QHBoxLayout();
    m_statusDot = new QLabel(m_body);
    m_statusDot->setFixedSize(10, 10);
    m_statusText = new QLabel(m_body);
    m_statusText->setTextFormat(Qt::PlainText);
    auto *refreshButton = smallButton(QStringLiteral("Refresh"), m_body);
    connect(refreshButton, &QPushButton::clicked, this, &TailscaleIntegrationSection::startStatusCheck);
    statusRow->addWidget(m_statusDot);
    statusRow->addWidget(m_statusText);
    statusRow->addStretch(1);
    statusRow->addWidget(refreshButton);
    body->addLayout(statusRow);

    // Not installed: where to get it. (No store app offers Tailscale for Linux.)
    m_installRow = new QWidget(m_body);
    auto *installLayout = new QHBoxLayout(m_installRow);
    installLayout->setContentsMargins(0, 0, 0, 0);
    auto *download = smallButton(QStringLiteral("Direct Download"), m_installRow, true);
    auto *guide = smallButton(QStringLiteral("Setup Guide"), m_installRow, true);
    connect(download, &QPushButton::clicked, m_service, &TailscaleService::openDownloadPage);
    connect(guide, &QPushButton::clicked, m_service, &TailscaleService::openSetupGuide);
    installLayout->addWidget(download);
    installLayout->addWidget(guide);
    installLayout->addStretch(1);
    body->addWidget(m_installRow);

    // Installed: the mode and what it needs.
    m_modeBox = new QWidget(m_body);
    auto *modeLayout = new QVBoxLayout(m_modeBox);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(6);
    auto *heading = new QLabel(QStringLiteral("Exposure mode"), m_modeBox);
    heading->setFont(titleFont);
    modeLayout->addWidget(heading);
    auto *segments = new QHBoxLayout();
    segments->setSpacing(0);
    // One control of three segments, the chosen one in the selection colour (a plain checked
    // button is hard to tell from a hovered one in dark palettes).
    PaletteStyleSheet::set(m_modeBox, [](const QPalette &around) {
        return QStringLiteral(
            "QPushButton[segment=\"true\"] { padding: 3px 12px; border: 1px solid %1; background: %2; color: %3; }"
            "QPushButton[segment=\"true\"]:checked { background: %4; color: %5; border-color: %4; }"
            "QPushButton[segment=\"true\"]:disabled { color: %1; }")
            .arg(around.color(QPalette::Mid).name(), around.color(QPalette::Button).name(),
                around.color(QPalette::ButtonText).name(), around.color(QPalette::Highlight).name(),
                around.color(QPalette::HighlightedText).name());
    });
    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->setExclusive(true);
    for (const GatewayTailscaleMode mode : GatewayTailscaleModes::all) {
        auto *segment = new QPushButton(GatewayTailscaleModes::title(mode), m_modeBox);
        segment->setCheckable(true);
        segment->setProperty("segment", true);
        // A reader hears the segment's own text, then what it chooses.
        segment->setAccessibleDescription(QStringLiteral("Exposure"));
        m_modeGroup->addButton(segment, int(mode));
        segments->addWidget(segment);
    }
    segments->addStretch(1);
    modeLayout->addLayout(segments);
    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        runDetached(m_settings->chooseMode(GatewayTailscaleMode(id)), QStringLiteral("Tailscale: choose mode"));
    });
    m_modeHelp = caption(QString(), m_modeBox);
    modeLayout->addWidget(m_modeHelp);

    // The address beside its caption where the card holds both, else below it (a larger font).
    auto *urlRow = new BesideOrBelowLayout();
    m_urlCaption = caption(QStringLiteral("Dashboard URL:"), m_modeBox);
    m_urlCaption->setWordWrap(false);
    m_urlLink = smallButton(QString(), m_modeBox, true);
    m_urlLink->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(m_urlLink, &QPushButton::clicked, this, [this] {
        const QUrl url(m_urlLink->text(), QUrl::StrictMode);
        if (url.isValid())
            QDesktopServices::openUrl(url);
    });
    urlRow->addWidget(m_urlCaption);
    urlRow->addWidget(m_urlLink);
    modeLayout->addLayout(urlRow);
    m_startHint = caption(QStringLiteral("Start Tailscale to get your tailnet hostname."), m_modeBox);
    modeLayout->addWidget(m_startHint);
    m_startButton = smallButton(QStringLiteral("Start Tailscale"), m_modeBox);
    m_startButton->setDefault(true);
    connect(m_startButton, &QPushButton::clicked, m_service, &TailscaleService::openTailscaleApp);
    auto *startRow = new QHBoxLayout();
    startRow->addWidget(m_startButton);
    startRow->addStretch(1);
    modeLayout->addLayout(startRow);

    m_requireCredentials = new QCheckBox(QStringLiteral("Require credentials"), m_modeBox);
    connect(m_requireCredentials, &QCheckBox::clicked, this, [this](bool checked) {
        runDetached(
            m_settings->chooseRequireCredentials(checked), QStringLiteral("Tailscale: choose require credentials"));
    });
    modeLayout->addWidget(m_requireCredentials);
    m_serveNote = caption(QStringLiteral("Serve uses Tailscale identity headers; no password required."), m_modeBox);
    modeLayout->addWidget(m_serveNote);
    m_funnelNote = caption(QStringLiteral("Funnel requires authentication."), m_modeBox);
    modeLayout->addWidget(m_funnelNote);

    m_authFields = new QWidget(m_modeBox);
    auto *authLayout = new QVBoxLayout(m_authFields);
    authLayout->setContentsMargins(0, 0, 0, 0);
    authLayout->setSpacing(6);
    m_password = new QLineEdit(m_authFields);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("Password"));
    m_password->setMaximumWidth(240);
    connect(m_password, &QLineEdit::textEdited, m_settings, &TailscaleExposureSettings::editPassword);
    connect(m_password, &QLineEdit::returnPressed, this, &TailscaleIntegrationSection::startApply);
    authLayout->addWidget(m_password);
    authLayout->addWidget(caption(QStringLiteral("Stored in %1. Prefer VANTREL_GATEWAY_PASSWORD for production.")
                                      .arg(PathDisplaySupport::abbreviatingHome(VantrelPaths::configURL())),
        m_authFields));
    auto *update = smallButton(QStringLiteral("Update password"), m_authFields);
    connect(update, &QPushButton::clicked, this, &TailscaleIntegrationSection::startApply);
    auto *updateRow = new QHBoxLayout();
    updateRow->addWidget(update);
    updateRow->addStretch(1);
    authLayout->addLayout(updateRow);
    modeLayout->addWidget(m_authFields);
    body->addWidget(m_modeBox);

    m_localOnlyNote = caption(QStringLiteral("Local mode required. Update settings on the gateway host."), this);
    outer->addWidget(m_localOnlyNote);
    m_message = caption(QString(), this);
    outer->addWidget(m_message);

    connect(m_settings, &TailscaleExposureSettings::changed, this, &TailscaleIntegrationSection::refresh);
    connect(m_service, &TailscaleService::changed, this, &TailscaleIntegrationSection::refresh);
    refresh();
}

void TailscaleIntegrationSection::refresh()
{
    const bool installed = m_service->isInstalled();
    const bool running = m_service->isRunning();
    QColor dot = QColor(0xE6, 0xB8, 0x00); // yellow
    QString status = QStringLiteral("Tailscale is not installed");
    if (installed && running) {
        dot = QColor(0x34, 0xA8, 0x53);
        status = QStringLiteral("Tailscale is installed and running");
    } else if (installed) {
        dot = QColor(0xF0, 0x8C, 0x00);
        status = QStringLiteral("Tailscale is installed but not running");
    }
    m_statusDot->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 5px;").arg(dot.name()));
    m_statusText->setText(status);

    m_installRow->setVisible(!installed);
    m_modeBox->setVisible(installed);
    const GatewayTailscaleMode mode = m_settings->mode();
    if (QAbstractButton *segment = m_modeGroup->button(int(mode)))
        segment->setChecked(true);
    m_modeHelp->setText(GatewayTailscaleModes::help(mode));

    const bool exposed = mode != GatewayTailscaleMode::off;
    const auto &host = m_service->tailscaleHostname();
    m_urlCaption->setVisible(exposed && host.has_value());
    m_urlLink->setVisible(exposed && host.has_value());
    if (host)
        m_urlLink->setText(QStringLiteral("https://") + *host + QStringLiteral("/ui/"));
    m_startHint->setVisible(exposed && !host && !running);
    m_startButton->setVisible(exposed && installed && !running);

    const bool serve = mode == GatewayTailscaleMode::serve;
    const bool funnel = mode == GatewayTailscaleMode::funnel;
    m_requireCredentials->setVisible(serve);
    m_requireCredentials->setChecked(m_settings->requireCredentialsForServe());
    m_serveNote->setVisible(serve && !m_settings->requireCredentialsForServe());
    m_funnelNote->setVisible(funnel);
    m_authFields->setVisible(funnel || (serve && m_settings->requireCredentialsForServe()));
    if (m_password->text() != m_settings->password())
        m_password->setText(m_settings->password());

    const bool enabled = m_settings->isEnabled();
    m_localOnlyNote->setVisible(!enabled);
    m_body->setEnabled(enabled);

    QPalette palette = m_message->palette();
    if (const auto &validation = m_settings->validationMessage()) {
        m_message->setText(*validation);
        // Orange as deep as the card's fill needs for 4.5:1.
        palette.setColor(QPalette::WindowText,
            ReadableColors::onBackgrounds(
                QColor(0xE0, 0x7A, 0x00), { ReadableColors::cardShade(palette), palette.color(QPalette::Window) }));
        m_message->setForegroundRole(QPalette::WindowText);
        m_message->setVisible(true);
    } else if (const auto &saved = m_settings->statusMessage()) {
        m_message->setText(*saved);
        m_message->setForegroundRole(QPalette::PlaceholderText);
        m_message->setVisible(true);
    } else {
        m_message->setVisible(false);
    }
    m_message->setPalette(palette);
}

void TailscaleIntegrationSection::startStatusCheck()
{
    runDetached(m_service->checkTailscaleStatus(), QStringLiteral("Tailscale: check tailscale status"));
}

void TailscaleIntegrationSection::startApply()
{
    runDetached(m_settings->applySettings(), QStringLiteral("Tailscale: apply settings"));
}

void TailscaleIntegrationSection::firstAppearance()
{
    runDetached(appear(this, m_settings, m_service), QStringLiteral("Tailscale: appear"));
}

void TailscaleIntegrationSection::paintEvent(QPaintEvent *event)
{
    // The card shade every card of the panes has, which the palette's text is kept readable on
    // (a palette's alternate rows may lie on the other side of its lightness: dark grey under
    // a white window in qt6ct's "airy").
    QPainter(this).fillRect(rect(), ReadableColors::cardShade(palette()));
    QFrame::paintEvent(event);
}

void TailscaleIntegrationSection::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        firstAppearance();
    }
}

} // namespace vantrel
