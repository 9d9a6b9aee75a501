// The General pane's connection section: the mode picker and what each mode shows (the local
// gateway's cards, the hosted card, the remote card).
#include "Vantrel/GeneralPane/Widgets/GeneralConnectionSection.h"

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/GeneralPane/GeneralSettingsModel.h"
#include "Vantrel/GeneralPane/Widgets/GeneralRemoteCard.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettingsParts.h"
#include "Vantrel/GeneralPane/Widgets/StatusDot.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"
#include "VantrelKit/Storage/VantrelNodeStorage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

using namespace GeneralSettingsParts;

namespace {

const QColor failureRed(255, 59, 48);

} // namespace

GeneralConnectionSection::GeneralConnectionSection(GeneralSettingsModel *model, const Options &options,
    const std::function<GeneralRemoteCard *(QWidget *parent)> &makeRemoteCard, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_deps(options)
{
    QWidget *section = this;
    auto *v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(sectionTitle(QStringLiteral("Vantrel runs"), section));
    m_modePicker = new QComboBox(section);
    m_modePicker->addItem(QStringLiteral("Not configured"), int(ConnectionMode::unconfigured));
    m_modePicker->addItem(QStringLiteral("Local (this computer)"), int(ConnectionMode::local));
    m_modePicker->addItem(QStringLiteral("Cloud (always on)"), int(ConnectionMode::cloud));
    m_modePicker->addItem(QStringLiteral("Remote (another host)"), int(ConnectionMode::remote));
    m_modePicker->setFixedWidth(260);
    m_modePicker->setAccessibleName(QStringLiteral("Mode"));
    connect(m_modePicker, &QComboBox::activated, this, [this](int index) {
        if (AppState *state = m_model->state())
            state->setConnectionMode(ConnectionMode(m_modePicker->itemData(index).toInt()));
    });
    v->addWidget(m_modePicker, 0, Qt::AlignLeft);
    m_unconfiguredNote
        = label(QStringLiteral("Pick Local or Remote to start the Gateway."), TextStyle::footnote, section, true);
    v->addWidget(m_unconfiguredNote);
    v->addWidget(buildLocalCards());
    v->addWidget(buildCloudCard());
    m_remoteCard = makeRemoteCard(section);
    v->addWidget(m_remoteCard);

    if (HealthStore *health = m_model->health())
        connect(health, &HealthStore::changed, this, [this] {
            refreshHealth();
            refreshReadiness();
        });
    if (AuthStore *auth = m_model->auth()) {
        connect(auth, &AuthStore::isSignedInChanged, this, &GeneralConnectionSection::refreshReadiness);
        connect(auth, &AuthStore::emailChanged, this, &GeneralConnectionSection::refreshReadiness);
    }
    if (AppState *state = m_model->state())
        connect(state, &AppState::connectionModeChanged, this, &GeneralConnectionSection::refreshConnection);
    connect(m_model, &GeneralSettingsModel::gatewayStatusChanged, this, &GeneralConnectionSection::refreshInstaller);
    connect(m_model, &GeneralSettingsModel::runtimeChanged, this, &GeneralConnectionSection::refreshReadiness);
    if (GatewayProcessManager *gateway = m_model->gateway()) {
        connect(gateway, &GatewayProcessManager::statusChanged, this, &GeneralConnectionSection::refreshInstaller);
        connect(gateway, &GatewayProcessManager::lastFailureReasonChanged, this,
            &GeneralConnectionSection::refreshInstaller);
    }
    refreshConnection();
    refreshInstaller();
    refreshReadiness();
    refreshHealth();
}

void GeneralConnectionSection::refreshConnection()
{
    AppState *state = m_model->state();
    const ConnectionMode mode = state ? state->connectionMode() : ConnectionMode::unconfigured;
    m_modePicker->setCurrentIndex(m_modePicker->findData(int(mode)));
    m_unconfiguredNote->setVisible(mode == ConnectionMode::unconfigured);
    m_localCards->setVisible(mode == ConnectionMode::local);
    m_cloudCard->setVisible(mode == ConnectionMode::cloud);
    m_remoteCard->setVisible(mode == ConnectionMode::remote);
}

// ---- local ----

QWidget *GeneralConnectionSection::buildLocalCards()
{
    QVBoxLayout *v = nullptr;
    m_localCards = vbox(this, 10, &v);

    auto *installer = new Card(Card::Fill::grey, 12, 8, m_localCards);
    m_installerCard = installer;
    {
        QHBoxLayout *h = nullptr;
        QWidget *top = hrow(installer, 10, &h);
        m_installerDot = new StatusDot(10, top);
        h->addWidget(m_installerDot);
        m_installerMessage = label(QString(), TextStyle::callout, top);
        m_installerMessage->setWordWrap(true);
        h->addWidget(m_installerMessage, 1);
        installer->body()->addWidget(top);
        m_installerVersion = label(QString(), TextStyle::caption, installer, true);
        m_installerNode = label(QString(), TextStyle::caption, installer, true);
        m_installerDetails = label(QString(), TextStyle::caption, installer, true);
        m_installerDetails->setWordWrap(true);
        m_installerFailure = label(QString(), TextStyle::caption, installer);
        m_installerFailure->setWordWrap(true);
        setTint(m_installerFailure, failureRed);
        for (QLabel *l : { m_installerVersion, m_installerNode, m_installerDetails, m_installerFailure })
            installer->body()->addWidget(l);
        auto *recheck = new QPushButton(QStringLiteral("Recheck"), installer);
        connect(recheck, &QPushButton::clicked, m_model, &GeneralSettingsModel::refreshGatewayStatus);
        installer->body()->addWidget(recheck, 0, Qt::AlignLeft);
        m_launchNote = label(QString(), TextStyle::caption, installer, true);
        m_launchNote->setWordWrap(true);
        installer->body()->addWidget(m_launchNote);
    }
    installer->setVisible(!m_deps.nixMode);
    v->addWidget(installer);

    auto *readiness = new Card(Card::Fill::grey, 12, 8, m_localCards);
    {
        QHBoxLayout *h = nullptr;
        QWidget *header = hrow(readiness, 8, &h);
        h->addWidget(label(QStringLiteral("Runtime readiness"), TextStyle::calloutBold, header));
        h->addStretch(1);
        auto *refresh = new QPushButton(QStringLiteral("Refresh"), header);
        connect(refresh, &QPushButton::clicked, m_model, &GeneralSettingsModel::refreshRuntimeDiagnostics);
        h->addWidget(refresh);
        readiness->body()->addWidget(header);
        const auto mono = [readiness] {
            QLabel *l = label(QString(), TextStyle::mono, readiness, true);
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
            l->setWordWrap(true);
            readiness->body()->addWidget(l);
            return l;
        };
        m_readyStateDir = mono();
        m_readyConfig = mono();
        m_readyAppSupport = mono();
        m_readyMainSession = mono();
        const auto caption = [readiness] {
            QLabel *l = label(QString(), TextStyle::caption, readiness, true);
            l->setWordWrap(true);
            readiness->body()->addWidget(l);
            return l;
        };
        m_readyAuth = caption();
        m_readyLaunchAgent = caption();
        m_readyPort = caption();
    }
    v->addWidget(readiness);
    if (m_deps.makeTailscaleSection) {
        if (QWidget *tailscale = m_deps.makeTailscaleSection(m_localCards))
            v->addWidget(tailscale);
    }
    v->addWidget(buildHealthRow());
    return m_localCards;
}

QWidget *GeneralConnectionSection::buildHealthRow()
{
    QVBoxLayout *v = nullptr;
    QWidget *box = vbox(this, 6, &v);
    QHBoxLayout *h = nullptr;
    QWidget *top = hrow(box, 10, &h);
    auto *dot = new StatusDot(10, top);
    h->addWidget(dot);
    QLabel *summary = label(QString(), TextStyle::callout, top);
    summary->setWordWrap(true);
    h->addWidget(summary, 1);
    v->addWidget(top);
    QLabel *detail = label(QString(), TextStyle::caption, box, true);
    detail->setWordWrap(true);
    v->addWidget(detail);
    QHBoxLayout *b = nullptr;
    QWidget *buttons = hrow(box, 10, &b);
    auto *retry = new QPushButton(QStringLiteral("Retry now"), buttons);
    connect(retry, &QPushButton::clicked, m_model, &GeneralSettingsModel::retryHealth);
    b->addWidget(retry);
    auto *logs = new QPushButton(QStringLiteral("Open logs"), buttons);
    logs->setFlat(true);
    logs->setCursor(Qt::PointingHandCursor);
    connect(logs, &QPushButton::clicked, this, [this] {
        if (const auto alert = m_model->revealLogs())
            MessageBoxPrompt::show(QMessageBox::Information, alert->title, alert->text);
    });
    b->addWidget(logs);
    b->addStretch(1);
    v->addWidget(buttons);
    m_healthDots.append(dot);
    m_healthSummaries.append(summary);
    m_healthDetails.append(detail);
    m_retryButtons.append(retry);
    return box;
}

void GeneralConnectionSection::refreshHealth()
{
    HealthStore *health = m_model->health();
    for (qsizetype i = 0; i < m_healthDots.size(); ++i) {
        m_healthDots.at(i)->setTone(
            health ? GeneralSettingsTexts::healthTone(health->state()) : GeneralSettingsTexts::DotTone::secondary);
        m_healthSummaries.at(i)->setText(health ? health->summaryLine() : QString());
        const std::optional<QString> detail = health ? health->detailLine() : std::nullopt;
        m_healthDetails.at(i)->setVisible(detail.has_value());
        m_healthDetails.at(i)->setText(detail.value_or(QString()));
        m_retryButtons.at(i)->setEnabled(health && !health->isRefreshing());
    }
}

void GeneralConnectionSection::refreshInstaller()
{
    const GatewayEnvironmentStatus &status = m_model->gatewayStatus();
    m_installerDot->setTone(GeneralSettingsTexts::gatewayStatusTone(status.kind));
    m_installerMessage->setText(status.message);
    const auto show = [](QLabel *l, const std::optional<QString> &text) {
        l->setVisible(text.has_value());
        l->setText(text.value_or(QString()));
    };
    show(m_installerVersion, GeneralSettingsTexts::installerVersionLine(status));
    show(m_installerNode, GeneralSettingsTexts::nodeVersionLine(status));
    GatewayProcessManager *gateway = m_model->gateway();
    show(m_installerDetails,
        gateway ? GeneralSettingsTexts::processDetailsLine(gateway->status()) : std::optional<QString>());
    const std::optional<QString> failure = gateway ? gateway->lastFailureReason() : std::nullopt;
    show(m_installerFailure, failure ? std::optional<QString>(QStringLiteral("Last failure: ") + *failure) : failure);
}

void GeneralConnectionSection::refreshReadiness()
{
    m_readyStateDir->setText(QStringLiteral("State dir: ") + m_model->runtimeStateDir());
    m_readyConfig->setText(QStringLiteral("Config: ") + m_model->runtimeConfigPath());
    QString appSupport;
    try {
        appSupport = VantrelNodeStorage::appSupportDir();
    } catch (...) {
        appSupport = QStringLiteral("Unavailable");
    }
    m_readyAppSupport->setText(QStringLiteral("App Support: ") + appSupport);
    m_readyMainSession->setText(QStringLiteral("Main session: ") + m_model->runtimeMainSessionKey());
    AuthStore *auth = m_model->auth();
    m_readyAuth->setText(
        GeneralSettingsTexts::authLine(auth && auth->isSignedIn(), auth ? auth->email() : std::nullopt));
    m_readyLaunchAgent->setText(QStringLiteral("Gateway service: ")
        + (m_model->runtimeLaunchAgentLoaded() ? QStringLiteral("Loaded") : QStringLiteral("Not loaded")));
    m_launchNote->setText(
        GeneralSettingsTexts::launchAgentNote(m_model->runtimeLaunchAgentLoaded(), m_model->runtimeAttachOnly()));
    HealthStore *health = m_model->health();
    m_readyPort->setText(GeneralSettingsTexts::portHealthLine(GatewayEnvironment::gatewayPort(),
        health ? health->snapshot() : std::nullopt, health ? health->summaryLine() : QString()));
}

// ---- cloud ----

QWidget *GeneralConnectionSection::buildCloudCard()
{
    QVBoxLayout *v = nullptr;
    m_cloudCard = vbox(this, 10, &v);
    QHBoxLayout *h = nullptr;
    QWidget *top = hrow(m_cloudCard, 8, &h);
    QLabel *cloud = label(QStringLiteral("\u2601"), TextStyle::callout, top);
    setTint(cloud, accent());
    h->addWidget(cloud);
    h->addWidget(
        label(QStringLiteral("Always on \u2014 works even when your computer is off"), TextStyle::footnote, top, true));
    h->addStretch(1);
    v->addWidget(top);
    v->addWidget(buildHealthRow());
    return m_cloudCard;
}

} // namespace vantrel
