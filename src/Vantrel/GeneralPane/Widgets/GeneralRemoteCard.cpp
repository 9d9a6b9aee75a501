// The General pane's remote card: the transport, target and token fields, the found
// gateways, "Test remote" and its outcome, the advanced SSH fields and the control channel.
#include "Vantrel/GeneralPane/Widgets/GeneralRemoteCard.h"

#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Discovery/Widgets/GatewayDiscoveryInlineList.h"
#include "Vantrel/GeneralPane/GeneralSettingsModel.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettingsParts.h"
#include "Vantrel/Health/HeartbeatStore.h"
#include "Vantrel/State/AppState.h"
#include "VantrelDiscovery/GatewayDiscoveryModel.h"

#include <QButtonGroup>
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

const QColor remoteRed(255, 59, 48);
const QColor orange(255, 149, 0);
const QColor green(52, 199, 89);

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

GeneralRemoteCard::GeneralRemoteCard(GeneralSettingsModel *model, std::unique_ptr<GatewayDiscoveryModel> discovery,
    ControlChannel *controlChannel, HeartbeatStore *heartbeat, std::function<QDateTime()> now, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_discovery(std::move(discovery))
    , m_controlChannel(controlChannel)
    , m_heartbeat(heartbeat)
    , m_now(std::move(now))
{
    QWidget *card = this;
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    AppState *state = m_model->state();

    {
        QHBoxLayout *h = nullptr;
        QWidget *transport = hrow(card, 10, &h);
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
        m_sshRow = vbox(card, 4, &s);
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
        setTint(m_sshValidation, remoteRed);
        s->addWidget(m_sshValidation);
        v->addWidget(m_sshRow);
    }
    {
        QVBoxLayout *d = nullptr;
        m_directRow = vbox(card, 6, &d);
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
        QWidget *tokenRow = vbox(card, 6, &t);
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
        m_discoveryList = new GatewayDiscoveryInlineList(m_discovery.get(), card);
        m_discoveryList->setContentsMargins(noteIndent(card), 0, 0, 0);
        connect(m_discoveryList, &GatewayDiscoveryInlineList::gatewaySelected, m_model,
            &GeneralSettingsModel::applyDiscoveredGateway);
        v->addWidget(m_discoveryList);
    }
    {
        QVBoxLayout *r = nullptr;
        m_remoteStatusBox = vbox(card, 2, &r);
        m_remoteStatusBox->setContentsMargins(noteIndent(card), 0, 0, 0);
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
        m_advanced = vbox(card, 4, &a);
        m_advancedToggle = new QToolButton(m_advanced);
        m_advancedToggle->setText(QStringLiteral("Advanced"));
        m_advancedToggle->setCheckable(true);
        m_advancedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_advancedToggle->setArrowType(Qt::RightArrow);
        m_advancedToggle->setAutoRaise(true);
        QFont f = m_advancedToggle->font();
        f.setWeight(QFont::DemiBold);
        m_advancedToggle->setFont(f);
        connect(m_advancedToggle, &QToolButton::toggled, this, &GeneralRemoteCard::setAdvancedExpanded);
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
        QWidget *control = vbox(card, 4, &c);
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
    m_tip = label(QString(), TextStyle::footnote, card, true);
    v->addWidget(m_tip);

    m_remoteCardWatcher = new VisibilityWatcher(card, [this](bool visible) { remoteCardVisibility(visible); });

    if (state) {
        for (auto signal : { &AppState::remoteTransportChanged, &AppState::remoteTargetChanged,
                 &AppState::remoteUrlChanged, &AppState::remoteTokenChanged, &AppState::remoteTokenUnsupportedChanged,
                 &AppState::remoteIdentityChanged, &AppState::remoteProjectRootChanged,
                 &AppState::remoteCliPathChanged })
            connect(state, signal, this, &GeneralRemoteCard::refreshRemoteFields);
    }
    connect(m_model, &GeneralSettingsModel::remoteStatusChanged, this, [this] {
        refreshRemoteStatus();
        refreshRemoteFields();
        refreshControlBlock();
    });
    if (ControlChannel *control = m_controlChannel) {
        connect(control, &ControlChannel::stateChanged, this, &GeneralRemoteCard::refreshControlBlock);
        connect(control, &ControlChannel::lastPingMsChanged, this, &GeneralRemoteCard::refreshControlBlock);
        connect(control, &ControlChannel::authSourceLabelChanged, this, &GeneralRemoteCard::refreshControlBlock);
    }
    if (HeartbeatStore *heartbeat = m_heartbeat)
        connect(heartbeat, &HeartbeatStore::lastEventChanged, this, &GeneralRemoteCard::refreshControlBlock);
    refreshRemoteFields();
    refreshRemoteStatus();
    refreshControlBlock();
}

GeneralRemoteCard::~GeneralRemoteCard()
{
    // The card is hidden again while QWidget's destructor closes it, after this object's
    // members are gone: the watcher must not call back then.
    delete m_remoteCardWatcher;
    if (m_discovery && m_discoveryRunning)
        m_discovery->stop();
}

void GeneralRemoteCard::remoteCardVisibility(bool visible)
{
    if (!m_discovery || visible == m_discoveryRunning)
        return;
    m_discoveryRunning = visible;
    if (visible)
        m_discovery->start();
    else
        m_discovery->stop();
}

void GeneralRemoteCard::setAdvancedExpanded(bool expanded)
{
    if (m_advancedToggle->isChecked() != expanded)
        m_advancedToggle->setChecked(expanded);
    m_advancedToggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_advancedBody->setVisible(expanded);
}

QPushButton *GeneralRemoteCard::testRemoteButton() const
{
    AppState *state = m_model->state();
    return state && state->remoteTransport() == RemoteTransport::direct ? m_directTest : m_sshTest;
}

void GeneralRemoteCard::refreshRemoteFields()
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

void GeneralRemoteCard::refreshRemoteStatus()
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

void GeneralRemoteCard::refreshControlBlock()
{
    ControlChannel *control = m_controlChannel;
    const ControlChannel::ConnectionState state
        = control ? control->state() : ControlChannel::ConnectionState::disconnected();
    const std::optional<QString> line = GeneralSettingsTexts::controlStatusLine(
        m_model->remoteStatus(), state, control ? control->lastPingMs() : std::nullopt);
    m_controlStatus->setVisible(line.has_value());
    m_controlStatus->setText(line.value_or(QString()));
    const std::optional<QString> heartbeat
        = GeneralSettingsTexts::heartbeatLine(m_heartbeat ? m_heartbeat->lastEvent() : std::nullopt, m_now());
    m_heartbeatLine->setVisible(heartbeat.has_value());
    m_heartbeatLine->setText(heartbeat.value_or(QString()));
    const std::optional<QString> auth = control ? control->authSourceLabel() : std::nullopt;
    m_authSourceLine->setVisible(auth.has_value());
    m_authSourceLine->setText(auth.value_or(QString()));
}

} // namespace vantrel
