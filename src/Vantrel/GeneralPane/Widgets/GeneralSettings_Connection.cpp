// The General pane's connection section: the mode picker and what each mode shows (the local
// gateway's cards, the hosted card, the remote card with its test and control-channel block).
#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Discovery/Widgets/GatewayDiscoveryInlineList.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettingsParts.h"
#include "Vantrel/GeneralPane/Widgets/StatusDot.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/Health/HeartbeatStore.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"
#include "Vantrel/Support/Widgets/SettingsGlyphs.h"
#include "VantrelDiscovery/GatewayDiscoveryModel.h"
#include "VantrelKit/Storage/VantrelNodeStorage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

using namespace GeneralSettingsParts;

namespace {

// The label column: wide enough for its widest label, "Gateway token", in the semibold label
// font; it grows with a larger font instead of cutting the label.
int labelWidth(const QWidget *near)
{
    QFont font = near->font();
    font.setPointSizeF((font.pointSizeF() > 0 ? font.pointSizeF() : 10.0) * 0.95);
    font.setWeight(QFont::DemiBold);
    return std::max(104, QFontMetrics(font).horizontalAdvance(QStringLiteral("Gateway token")) + 2);
}
int noteIndent(const QWidget *near)
{
    return labelWidth(near) + 10;
}

const QColor red(255, 59, 48);
const QColor orange(255, 149, 0);
const QColor green(52, 199, 89);

QWidget *hrow(QWidget *parent, int spacing, QHBoxLayout **layout)
{
    auto *box = new QWidget(parent);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    *layout = h;
    return box;
}

QWidget *vbox(QWidget *parent, int spacing, QVBoxLayout **layout)
{
    auto *box = new QWidget(parent);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    *layout = v;
    return box;
}

QLabel *rowLabel(const QString &text, QWidget *parent)
{
    QLabel *l = label(text, TextStyle::calloutBold, parent);
    l->setFixedWidth(labelWidth(parent));
    return l;
}

QLabel *note(const QString &text, QWidget *parent)
{
    QLabel *l = label(text, TextStyle::caption, parent, true);
    l->setWordWrap(true);
    // Lines up with the fields (an indent, not a margin, which a style may reset).
    l->setIndent(noteIndent(parent));
    return l;
}

// Sets a field's text only when it differs, so the cursor stays where the user types.
void syncText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

// Starts and stops the discovery model as the remote card comes and goes.
class VisibilityWatcher final : public QObject
{
public:
    VisibilityWatcher(QWidget *watched, std::function<void(bool)> changed)
        : QObject(watched)
        , m_changed(std::move(changed))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            m_changed(true);
        else if (event->type() == QEvent::Hide)
            m_changed(false);
        return false;
    }

private:
    std::function<void(bool)> m_changed;
};

} // namespace

QWidget *GeneralSettings::buildConnectionSection()
{
    QVBoxLayout *v = nullptr;
    QWidget *section = vbox(this, 10, &v);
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
    v->addWidget(buildRemoteCard());
    return section;
}

void GeneralSettings::refreshConnection()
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

QWidget *GeneralSettings::buildLocalCards()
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
        setTint(m_installerFailure, red);
        for (QLabel *l : { m_installerVersion, m_installerNode, m_installerDetails, m_installerFailure })
            installer->body()->addWidget(l);
        auto *recheck = new QPushButton(QStringLiteral("Recheck"), installer);
        connect(recheck, &QPushButton::clicked, m_model, &GeneralSettingsModel::refreshGatewayStatus);
        installer->body()->addWidget(recheck, 0, Qt::AlignLeft);
        QLabel *launchNote = label(GeneralSettingsTexts::launchAgentNote, TextStyle::caption, installer, true);
        launchNote->setWordWrap(true);
        installer->body()->addWidget(launchNote);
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

QWidget *GeneralSettings::buildHealthRow()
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

void GeneralSettings::refreshHealth()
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

void GeneralSettings::refreshInstaller()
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

void GeneralSettings::refreshReadiness()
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
    HealthStore *health = m_model->health();
    m_readyPort->setText(GeneralSettingsTexts::portHealthLine(GatewayEnvironment::gatewayPort(),
        health ? health->snapshot() : std::nullopt, health ? health->summaryLine() : QString()));
}

// ---- cloud ----

QWidget *GeneralSettings::buildCloudCard()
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

// ---- remote ----

QWidget *GeneralSettings::buildRemoteCard()
{
    QVBoxLayout *v = nullptr;
    m_remoteCard = vbox(this, 10, &v);
    AppState *state = m_model->state();

    {
        QHBoxLayout *h = nullptr;
        QWidget *transport = hrow(m_remoteCard, 10, &h);
        h->addWidget(rowLabel(QStringLiteral("Transport"), transport));
        m_transport = new QButtonGroup(transport);
        h->addWidget(
            segmented({ QStringLiteral("SSH tunnel"), QStringLiteral("Direct (ws/wss)") }, m_transport, 320, transport),
            1);
        h->addStretch(0);
        connect(m_transport, &QButtonGroup::idClicked, this, [state](int id) {
            if (state)
                state->setRemoteTransport(id == 0 ? RemoteTransport::ssh : RemoteTransport::direct);
        });
        v->addWidget(transport);
    }
    {
        QVBoxLayout *s = nullptr;
        m_sshRow = vbox(m_remoteCard, 4, &s);
        QHBoxLayout *h = nullptr;
        QWidget *line = hrow(m_sshRow, 10, &h);
        h->addWidget(rowLabel(QStringLiteral("SSH target"), line));
        m_sshTarget = new QLineEdit(line);
        m_sshTarget->setPlaceholderText(QStringLiteral("user@host[:22]"));
        connect(m_sshTarget, &QLineEdit::textEdited, this, [state](const QString &text) {
            if (state)
                state->setRemoteTarget(text);
        });
        h->addWidget(m_sshTarget, 1);
        m_sshTest = new QPushButton(QStringLiteral("Test remote"), line);
        makeProminent(m_sshTest);
        connect(m_sshTest, &QPushButton::clicked, m_model, &GeneralSettingsModel::startRemoteTest);
        h->addWidget(m_sshTest);
        s->addWidget(line);
        m_sshValidation = label(QString(), TextStyle::caption, m_sshRow);
        m_sshValidation->setIndent(noteIndent(m_sshRow));
        setTint(m_sshValidation, red);
        s->addWidget(m_sshValidation);
        v->addWidget(m_sshRow);
    }
    {
        QVBoxLayout *d = nullptr;
        m_directRow = vbox(m_remoteCard, 6, &d);
        QHBoxLayout *h = nullptr;
        QWidget *line = hrow(m_directRow, 10, &h);
        h->addWidget(rowLabel(QStringLiteral("Gateway"), line));
        m_directUrl = new QLineEdit(line);
        m_directUrl->setPlaceholderText(QStringLiteral("wss://gateway.tailnet-name.ts.net"));
        connect(m_directUrl, &QLineEdit::textEdited, this, [state](const QString &text) {
            if (state)
                state->setRemoteUrl(text);
        });
        h->addWidget(m_directUrl, 1);
        m_directTest = new QPushButton(QStringLiteral("Test remote"), line);
        makeProminent(m_directTest);
        connect(m_directTest, &QPushButton::clicked, m_model, &GeneralSettingsModel::startRemoteTest);
        h->addWidget(m_directTest);
        d->addWidget(line);
        d->addWidget(note(QStringLiteral("Direct mode requires wss:// for remote hosts. ws:// is only allowed for "
                                         "localhost/127.0.0.1."),
            m_directRow));
        v->addWidget(m_directRow);
    }
    {
        QVBoxLayout *t = nullptr;
        QWidget *tokenRow = vbox(m_remoteCard, 6, &t);
        QHBoxLayout *h = nullptr;
        QWidget *line = hrow(tokenRow, 10, &h);
        h->addWidget(rowLabel(QStringLiteral("Gateway token"), line));
        m_token = new QLineEdit(line);
        m_token->setEchoMode(QLineEdit::Password);
        m_token->setPlaceholderText(QStringLiteral("remote gateway auth token (gateway.remote.token)"));
        connect(m_token, &QLineEdit::textEdited, this, [state](const QString &text) {
            if (state)
                state->setRemoteToken(text);
        });
        h->addWidget(m_token, 1);
        t->addWidget(line);
        t->addWidget(note(QStringLiteral("Used when the remote gateway requires token auth."), tokenRow));
        m_tokenUnsupported = note(QStringLiteral("The current gateway.remote.token value is not plain text. Vantrel "
                                                 "for Linux cannot use it directly; enter a plaintext token here to "
                                                 "replace it."),
            tokenRow);
        setTint(m_tokenUnsupported, orange);
        t->addWidget(m_tokenUnsupported);
        v->addWidget(tokenRow);
    }
    if (m_discovery) {
        m_discoveryList = new GatewayDiscoveryInlineList(m_discovery.get(), m_remoteCard);
        m_discoveryList->setContentsMargins(noteIndent(m_remoteCard), 0, 0, 0);
        connect(m_discoveryList, &GatewayDiscoveryInlineList::gatewaySelected, m_model,
            &GeneralSettingsModel::applyDiscoveredGateway);
        v->addWidget(m_discoveryList);
    }
    {
        QVBoxLayout *r = nullptr;
        m_remoteStatusBox = vbox(m_remoteCard, 2, &r);
        m_remoteStatusBox->setContentsMargins(noteIndent(m_remoteCard), 0, 0, 0);
        m_remoteStatusTitle = label(QString(), TextStyle::caption, m_remoteStatusBox);
        m_remoteStatusTitle->setWordWrap(true);
        r->addWidget(m_remoteStatusTitle);
        m_remoteStatusDetail = label(QString(), TextStyle::caption, m_remoteStatusBox, true);
        m_remoteStatusDetail->setWordWrap(true);
        r->addWidget(m_remoteStatusDetail);
        v->addWidget(m_remoteStatusBox);
    }
    {
        QVBoxLayout *a = nullptr;
        m_advanced = vbox(m_remoteCard, 4, &a);
        m_advancedToggle = new QToolButton(m_advanced);
        m_advancedToggle->setText(QStringLiteral("Advanced"));
        m_advancedToggle->setCheckable(true);
        m_advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_advancedToggle->setArrowType(Qt::RightArrow);
        m_advancedToggle->setAutoRaise(true);
        QFont f = m_advancedToggle->font();
        f.setWeight(QFont::DemiBold);
        m_advancedToggle->setFont(f);
        connect(m_advancedToggle, &QToolButton::toggled, this, &GeneralSettings::setAdvancedExpanded);
        a->addWidget(m_advancedToggle, 0, Qt::AlignLeft);
        QVBoxLayout *fields = nullptr;
        m_advancedBody = vbox(m_advanced, 8, &fields);
        const auto field
            = [&](const QString &title, const QString &placeholder, void (AppState::*write)(const QString &)) {
                  QHBoxLayout *h = nullptr;
                  QWidget *line = hrow(m_advancedBody, 10, &h);
                  h->addWidget(rowLabel(title, line));
                  auto *edit = new QLineEdit(line);
                  edit->setPlaceholderText(placeholder);
                  edit->setFixedWidth(280);
                  connect(edit, &QLineEdit::textEdited, this, [state, write](const QString &text) {
                      if (state)
                          (state->*write)(text);
                  });
                  h->addWidget(edit);
                  h->addStretch(1);
                  fields->addWidget(line);
                  return edit;
              };
        m_identity = field(
            QStringLiteral("Identity file"), QStringLiteral("/home/you/.ssh/id_ed25519"), &AppState::setRemoteIdentity);
        m_projectRoot = field(QStringLiteral("Project root"), QStringLiteral("/home/you/Projects/vantrel"),
            &AppState::setRemoteProjectRoot);
        m_cliPath
            = field(QStringLiteral("CLI path"), QStringLiteral("/usr/local/bin/vantrel"), &AppState::setRemoteCliPath);
        m_advancedBody->setVisible(false);
        a->addWidget(m_advancedBody);
        v->addWidget(m_advanced);
    }
    {
        QVBoxLayout *c = nullptr;
        QWidget *control = vbox(m_remoteCard, 4, &c);
        c->addWidget(label(QStringLiteral("Control channel"), TextStyle::captionBold, control));
        m_controlStatus = label(QString(), TextStyle::caption, control, true);
        m_heartbeatLine = label(QString(), TextStyle::caption, control, true);
        m_authSourceLine = label(QString(), TextStyle::caption, control, true);
        for (QLabel *l : { m_controlStatus, m_heartbeatLine, m_authSourceLine }) {
            l->setWordWrap(true);
            c->addWidget(l);
        }
        v->addWidget(control);
    }
    m_tip = label(QString(), TextStyle::footnote, m_remoteCard, true);
    v->addWidget(m_tip);

    m_remoteCardWatcher = new VisibilityWatcher(m_remoteCard, [this](bool visible) { remoteCardVisibility(visible); });
    return m_remoteCard;
}

void GeneralSettings::remoteCardVisibility(bool visible)
{
    if (!m_discovery || visible == m_discoveryRunning)
        return;
    m_discoveryRunning = visible;
    if (visible)
        m_discovery->start();
    else
        m_discovery->stop();
}

void GeneralSettings::setAdvancedExpanded(bool expanded)
{
    if (m_advancedToggle->isChecked() != expanded)
        m_advancedToggle->setChecked(expanded);
    m_advancedToggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_advancedBody->setVisible(expanded);
}

QPushButton *GeneralSettings::testRemoteButton() const
{
    AppState *state = m_model->state();
    return state && state->remoteTransport() == RemoteTransport::direct ? m_directTest : m_sshTest;
}

void GeneralSettings::refreshRemoteFields()
{
    AppState *state = m_model->state();
    if (!state)
        return;
    const bool ssh = state->remoteTransport() == RemoteTransport::ssh;
    if (QAbstractButton *button = m_transport->button(ssh ? 0 : 1))
        button->setChecked(true);
    m_sshRow->setVisible(ssh);
    m_directRow->setVisible(!ssh);
    m_advanced->setVisible(ssh);
    syncText(m_sshTarget, state->remoteTarget());
    syncText(m_directUrl, state->remoteUrl());
    syncText(m_token, state->remoteToken());
    syncText(m_identity, state->remoteIdentity());
    syncText(m_projectRoot, state->remoteProjectRoot());
    syncText(m_cliPath, state->remoteCliPath());
    const std::optional<QString> validation = GeneralSettingsTexts::sshValidationMessage(state->remoteTarget());
    m_sshValidation->setVisible(validation.has_value());
    m_sshValidation->setText(validation.value_or(QString()));
    const RemoteStatus &status = m_model->remoteStatus();
    const bool checking = status.kind == RemoteStatus::Kind::checking;
    m_sshTest->setEnabled(!GeneralSettingsTexts::sshTestDisabled(status, state->remoteTarget()));
    m_directTest->setEnabled(!GeneralSettingsTexts::directTestDisabled(status, state->remoteUrl()));
    m_sshTest->setText(checking ? QStringLiteral("Testing…") : QStringLiteral("Test remote"));
    m_directTest->setText(m_sshTest->text());
    m_tokenUnsupported->setVisible(state->remoteTokenUnsupported());
    if (m_discoveryList) {
        m_discoveryList->setCurrentTarget(state->remoteTarget());
        m_discoveryList->setCurrentUrl(state->remoteUrl());
        m_discoveryList->setTransport(state->remoteTransport());
    }
    m_tip->setText(ssh ? QStringLiteral("Tip: enable Tailscale for stable remote access.")
                       : QStringLiteral("Tip: use Tailscale Serve so the gateway has a valid HTTPS cert."));
    m_tip->setWordWrap(!ssh);
}

void GeneralSettings::refreshRemoteStatus()
{
    const RemoteStatus &status = m_model->remoteStatus();
    m_remoteStatusBox->setVisible(status.kind != RemoteStatus::Kind::idle);
    m_remoteStatusDetail->setVisible(false);
    switch (status.kind) {
    case RemoteStatus::Kind::idle:
        break;
    case RemoteStatus::Kind::checking:
        m_remoteStatusTitle->setText(QStringLiteral("Testing…"));
        setSecondary(m_remoteStatusTitle);
        break;
    case RemoteStatus::Kind::failed:
        m_remoteStatusTitle->setText(status.message);
        setSecondary(m_remoteStatusTitle);
        break;
    case RemoteStatus::Kind::ok: {
        const GeneralSettingsTexts::SuccessText text = GeneralSettingsTexts::successText(status.success.authSource);
        m_remoteStatusTitle->setText(QStringLiteral("\u2714 ") + text.title);
        setTint(m_remoteStatusTitle, green);
        m_remoteStatusDetail->setVisible(text.detail.has_value());
        m_remoteStatusDetail->setText(text.detail.value_or(QString()));
        break;
    }
    }
}

void GeneralSettings::refreshControlBlock()
{
    ControlChannel *control = m_deps.controlChannel;
    const ControlChannel::ConnectionState state
        = control ? control->state() : ControlChannel::ConnectionState::disconnected();
    const std::optional<QString> line = GeneralSettingsTexts::controlStatusLine(
        m_model->remoteStatus(), state, control ? control->lastPingMs() : std::nullopt);
    m_controlStatus->setVisible(line.has_value());
    m_controlStatus->setText(line.value_or(QString()));
    const std::optional<QString> heartbeat = GeneralSettingsTexts::heartbeatLine(
        m_deps.heartbeat ? m_deps.heartbeat->lastEvent() : std::nullopt, m_deps.now());
    m_heartbeatLine->setVisible(heartbeat.has_value());
    m_heartbeatLine->setText(heartbeat.value_or(QString()));
    const std::optional<QString> auth = control ? control->authSourceLabel() : std::nullopt;
    m_authSourceLine->setVisible(auth.has_value());
    m_authSourceLine->setText(auth.value_or(QString()));
}

} // namespace vantrel
