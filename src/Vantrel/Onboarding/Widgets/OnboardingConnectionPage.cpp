#include "Vantrel/Onboarding/Widgets/OnboardingConnectionPage.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/OnboardingConnection.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/TextScale.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/SelectableRowChrome.h"
#include "Vantrel/Support/Widgets/SelectionStateIndicator.h"
#include "VantrelDiscovery/GatewayDiscoveryModel.h"
#include "VantrelKit/Async/Detached.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

QColor softWhite()
{
    return QColor(255, 255, 255, 140);
}

QWidget *connectionPageDivider()
{
    auto *line = new QWidget;
    line->setFixedHeight(9);
    auto *layout = new QVBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, VantrelTheme::borderPrimary());
    rule->setPalette(palette);
    layout->addWidget(rule);
    return line;
}

// A fixed prompt text: backticks as inline code, double asterisks as bold.
QLabel *markdownLabel(const QColor &color)
{
    QLabel *label = OnboardingChrome::label(QString(), "caption", color);
    label->setTextFormat(Qt::MarkdownText);
    label->setWordWrap(true);
    return label;
}

// A list box: bgTertiary, radius 10, a 1 px border.
class ListBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VantrelTheme::borderPrimary(), 1));
        painter.setBrush(VantrelTheme::bgTertiary());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

OnboardingChoiceButton::OnboardingChoiceButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_title(OnboardingChrome::label(QString(), "body", VantrelTheme::textPrimary(), QFont::DemiBold))
    , m_subtitle(OnboardingChrome::label(QString(), "caption", softWhite()))
    , m_mark(new SelectionStateIndicator)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(TextScale::pixels(10));
    m_subtitle->setFont(mono);
    for (QLabel *label : { m_title, m_subtitle })
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(SelectableRowChrome::padding);
    row->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addWidget(m_mark);
}

void OnboardingChoiceButton::setContent(const QString &title, const std::optional<QString> &subtitle, bool selected)
{
    m_title->setText(title);
    setAccessibleName(title);
    m_subtitle->setVisible(subtitle.has_value());
    // One line, cut in the middle.
    const QString text = subtitle.value_or(QString());
    m_subtitle->setText(m_subtitle->fontMetrics().elidedText(text, Qt::ElideMiddle, 460));
    m_subtitle->setToolTip(text);
    m_selected = selected;
    m_mark->setSelected(selected);
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    update();
}

QString OnboardingChoiceButton::subtitleText() const
{
    return m_subtitle->isVisible() ? m_subtitle->toolTip() : QString();
}

QSize OnboardingChoiceButton::sizeHint() const
{
    return layout()->sizeHint();
}

void OnboardingChoiceButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    SelectableRowChrome::paint(painter, QRectF(rect()), palette(), m_selected, false);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VantrelTheme::textSecondary(), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 9, 9);
    }
}

OnboardingConnectionPage::OnboardingConnectionPage(
    OnboardingConnection &connection, GatewayDiscoveryModel *discovery, AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_connection(&connection)
    , m_discovery(discovery)
    , m_state(&state)
    , m_local(new OnboardingChoiceButton)
    , m_later(new OnboardingChoiceButton)
    , m_discoveryStatus(OnboardingChrome::label(QString(), "caption", softWhite()))
    , m_searching(new QWidget)
    , m_searchingLine(OnboardingChrome::label(QStringLiteral("Searching for nearby gateways…"), "caption", softWhite()))
    , m_listBox(new ListBox)
    , m_listLayout(new QVBoxLayout(m_listBox))
    , m_remoteDivider(connectionPageDivider())
    , m_remote(new QWidget)
    , m_check(new QPushButton(QStringLiteral("Check connection")))
    , m_tokenBox(new QWidget)
    , m_token(new QLineEdit)
    , m_tokenUnsupported(OnboardingChrome::label(
          QStringLiteral("The current gateway.remote.token value is not plain text. Vantrel for Linux cannot use it "
                         "directly; enter a plaintext token here to replace it."),
          "caption", QColor(255, 159, 10)))
    , m_preflight(OnboardingChrome::label(QString(), "caption", softWhite()))
    , m_status(OnboardingChrome::label(QString(), "caption", softWhite()))
    , m_readyNote(OnboardingChrome::label(QString(), "caption", softWhite()))
    , m_prompt(new QWidget)
    , m_promptTitle(OnboardingChrome::label(QString(), "caption", VantrelTheme::textPrimary(), QFont::DemiBold))
    , m_promptBody(markdownLabel(softWhite()))
    , m_promptHint(markdownLabel(softWhite()))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(OnboardingChrome::pageTitle(QStringLiteral("Choose your Gateway")));
    column->addWidget(OnboardingChrome::pageSubtitle(QStringLiteral(
                          "Vantrel uses a single Gateway that stays running. Pick this computer, connect to a "
                          "discovered gateway nearby, or configure later.")),
        0, Qt::AlignHCenter);
    auto *card = new OnboardingCard(12, 14);
    column->addWidget(card);
    QVBoxLayout *stack = card->column();
    stack->setSpacing(10);
    stack->addWidget(m_local);
    stack->addWidget(connectionPageDivider());

    // Discovery: header, then the searching line or the boxed list.
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(OnboardingChrome::label(QStringLiteral("\u25C9"), "caption", softWhite()));
    m_discoveryStatus->setTextFormat(Qt::PlainText);
    m_discoveryStatus->setWordWrap(true);
    header->addWidget(m_discoveryStatus);
    auto *searchingRow = new QHBoxLayout(m_searching);
    searchingRow->setContentsMargins(0, 0, 0, 0);
    searchingRow->setSpacing(8);
    auto *spinner = new BusySpinner(14);
    spinner->setColor(VantrelTheme::accent());
    m_spinner = spinner;
    searchingRow->addWidget(m_spinner);
    auto *refreshButton = new QPushButton(QStringLiteral("Refresh"));
    refreshButton->setFlat(true);
    refreshButton->setCursor(Qt::PointingHandCursor);
    refreshButton->setToolTip(QStringLiteral("Retry remote discovery (Tailscale DNS-SD + Serve probe)."));
    refreshButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; background: transparent; font-size: %2px; }"
                       "QPushButton:focus { text-decoration: underline; }")
            .arg(VantrelTheme::accent().lighter(130).name())
            .arg(TextScale::pixels(10)));
    connect(refreshButton, &QPushButton::clicked, this, [this] {
        if (m_discovery)
            m_discovery->refreshRemoteFallbackNow(5);
    });
    searchingRow->addWidget(refreshButton);
    header->addWidget(m_searching);
    header->addStretch(1);
    stack->addLayout(header);
    m_searchingLine->setContentsMargins(4, 0, 0, 0);
    m_searchingLine->setWordWrap(true);
    stack->addWidget(m_searchingLine);
    m_listLayout->setContentsMargins(8, 8, 8, 8);
    m_listLayout->setSpacing(6);
    QLabel *heading = OnboardingChrome::label(QStringLiteral("Nearby gateways"), "caption", softWhite());
    heading->setContentsMargins(4, 0, 0, 0);
    m_listLayout->addWidget(heading);
    stack->addWidget(m_listBox);

    // The remote section.
    stack->addWidget(m_remoteDivider);
    auto *remote = new QVBoxLayout(m_remote);
    remote->setContentsMargins(0, 0, 0, 0);
    remote->setSpacing(10);
    auto *remoteHeader = new QHBoxLayout;
    remoteHeader->setSpacing(12);
    auto *remoteTitles = new QVBoxLayout;
    remoteTitles->setSpacing(2);
    remoteTitles->addWidget(OnboardingChrome::label(
        QStringLiteral("Remote connection"), "body", VantrelTheme::textPrimary(), QFont::DemiBold));
    // Wrapping, so that under a larger font the button beside it stays within the page.
    QLabel *remoteNote = OnboardingChrome::label(
        QStringLiteral("Checks the real remote websocket and auth handshake."), "caption", softWhite());
    remoteNote->setWordWrap(true);
    remoteTitles->addWidget(remoteNote);
    remoteHeader->addLayout(remoteTitles, 1);
    m_check->setStyleSheet(OnboardingChrome::prominentButtonStyle());
    m_check->setCursor(Qt::PointingHandCursor);
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (m_connection)
            runDetached(m_connection->probeRemoteConnection(), QStringLiteral("Onboarding: probe remote connection"));
    });
    remoteHeader->addWidget(m_check, 0, Qt::AlignTop);
    remote->addLayout(remoteHeader);

    auto *tokenColumn = new QVBoxLayout(m_tokenBox);
    tokenColumn->setContentsMargins(0, 0, 0, 0);
    tokenColumn->setSpacing(6);
    auto *tokenRow = new QHBoxLayout;
    tokenRow->setSpacing(12);
    QLabel *tokenLabel = OnboardingChrome::label(
        QStringLiteral("Gateway token"), "body", VantrelTheme::textPrimary(), QFont::DemiBold);
    // Wider where a larger font needs it for the label.
    tokenLabel->setFixedWidth(std::max(110, tokenLabel->sizeHint().width()));
    tokenRow->addWidget(tokenLabel);
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_token->setPlaceholderText(QStringLiteral("remote gateway auth token (gateway.remote.token)"));
    m_token->setMaximumWidth(320);
    m_token->setAccessibleName(QStringLiteral("Gateway token"));
    m_token->setStyleSheet(
        QStringLiteral("QLineEdit { background: rgba(255,255,255,0.05); color: %1; border: 1px solid %2; "
                       "border-radius: 6px; padding: 4px 8px; }"
                       "QLineEdit:focus { border: 1px solid %3; }")
            .arg(VantrelTheme::textPrimary().name(), VantrelTheme::borderPrimary().name(),
                VantrelTheme::accent().name()));
    m_token->setText(state.remoteToken());
    connect(m_token, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_state)
            m_state->setRemoteToken(text);
    });
    tokenRow->addWidget(m_token, 1);
    tokenColumn->addLayout(tokenRow);
    QLabel *tokenNote = OnboardingChrome::label(
        QStringLiteral("Used when the remote gateway requires token auth."), "caption", softWhite());
    tokenNote->setWordWrap(true);
    tokenColumn->addWidget(tokenNote);
    m_tokenUnsupported->setWordWrap(true);
    tokenColumn->addWidget(m_tokenUnsupported);
    remote->addWidget(m_tokenBox);
    m_preflight->setWordWrap(true);
    remote->addWidget(m_preflight);
    m_status->setWordWrap(true);
    remote->addWidget(m_status);
    m_readyNote->setWordWrap(true);
    remote->addWidget(m_readyNote);
    auto *prompt = new QHBoxLayout(m_prompt);
    prompt->setContentsMargins(0, 0, 0, 0);
    prompt->setSpacing(10);
    // At the body's size: at a caption's, the sign's thin strokes blur into the dark page.
    QLabel *warning = OnboardingChrome::label(QStringLiteral("\u26A0"), "body", QColor(255, 159, 10), QFont::DemiBold);
    warning->setFixedWidth(std::max(16, warning->sizeHint().width()));
    warning->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    prompt->addWidget(warning, 0, Qt::AlignTop);
    auto *promptTexts = new QVBoxLayout;
    promptTexts->setSpacing(4);
    m_promptTitle->setWordWrap(true);
    promptTexts->addWidget(m_promptTitle);
    promptTexts->addWidget(m_promptBody);
    promptTexts->addWidget(m_promptHint);
    prompt->addLayout(promptTexts, 1);
    remote->addWidget(m_prompt);
    stack->addWidget(m_remote);
    stack->addWidget(m_later);

    connect(m_local, &QAbstractButton::clicked, this, [this] {
        if (m_connection)
            m_connection->chooseThisComputer();
    });
    connect(m_later, &QAbstractButton::clicked, this, [this] {
        if (m_connection)
            m_connection->selectUnconfiguredGateway();
    });
    connect(&connection, &OnboardingConnection::changed, this, &OnboardingConnectionPage::refresh);
    for (auto signal : { &AppState::connectionModeChanged, &AppState::remoteTransportChanged,
             &AppState::remoteTokenUnsupportedChanged, &AppState::remoteUrlChanged, &AppState::remoteTargetChanged })
        connect(&state, signal, this, &OnboardingConnectionPage::refresh);
    connect(&state, &AppState::remoteTokenChanged, this, [this] {
        if (m_state && m_token->text() != m_state->remoteToken())
            m_token->setText(m_state->remoteToken());
        refresh();
    });
    if (discovery) {
        connect(discovery, &GatewayDiscoveryModel::gatewaysChanged, this, &OnboardingConnectionPage::refresh);
        connect(discovery, &GatewayDiscoveryModel::statusTextChanged, this, &OnboardingConnectionPage::refresh);
    }
    refresh();
}

void OnboardingConnectionPage::rebuildGateways()
{
    const QList<DiscoveredGateway> gateways = m_discovery ? m_discovery->gateways() : QList<DiscoveredGateway> {};
    const qsizetype shown = std::min<qsizetype>(gateways.size(), 6);
    while (m_rows.size() > shown)
        delete m_rows.takeLast();
    while (m_rows.size() < shown) {
        auto *row = new OnboardingChoiceButton;
        const int index = int(m_rows.size());
        connect(row, &QAbstractButton::clicked, this, [this, index] {
            if (m_connection && m_discovery && index < m_discovery->gateways().size())
                m_connection->selectRemoteGateway(m_discovery->gateways().at(index));
        });
        m_rows.append(row);
        m_listLayout->addWidget(row);
    }
    for (qsizetype i = 0; i < shown; ++i) {
        const DiscoveredGateway &gateway = gateways.at(i);
        m_rows.at(i)->setContent(
            gateway.displayName, m_connection->gatewaySubtitle(gateway), m_connection->isSelectedGateway(gateway));
    }
}

void OnboardingConnectionPage::refresh()
{
    if (!m_connection || !m_state)
        return;
    const ConnectionMode mode = m_state->connectionMode();
    m_local->setContent(
        QStringLiteral("This Computer"), m_connection->localGatewaySubtitle(), mode == ConnectionMode::local);
    m_later->setContent(QStringLiteral("Configure later"), QStringLiteral("Don\u2019t start the Gateway yet."),
        mode == ConnectionMode::unconfigured);
    const bool empty = !m_discovery || m_discovery->gateways().isEmpty();
    m_discoveryStatus->setText(m_discovery ? m_discovery->statusText() : QStringLiteral("Idle"));
    // A failed discovery says why in the status line; nothing turns as if it still searched.
    const bool searching = m_discovery && m_discovery->isSearching();
    m_searching->setVisible(empty);
    m_spinner->setVisible(searching);
    m_searchingLine->setVisible(empty && searching);
    m_listBox->setVisible(!empty);
    rebuildGateways();

    const bool section = m_connection->shouldShowRemoteConnectionSection();
    m_remoteDivider->setVisible(section);
    m_remote->setVisible(section);
    const RemoteOnboardingProbeState &probe = m_connection->remoteProbeState();
    const bool checking = probe.kind == RemoteOnboardingProbeState::Kind::checking;
    m_check->setText(checking ? QStringLiteral("Checking…") : QStringLiteral("Check connection"));
    m_check->setEnabled(m_connection->canCheckConnection());
    m_tokenBox->setVisible(m_connection->shouldShowRemoteTokenField());
    m_tokenUnsupported->setVisible(m_state->remoteTokenUnsupported());
    const std::optional<QString> preflight = m_connection->remoteProbePreflightMessage();
    m_preflight->setVisible(preflight.has_value() && !checking);
    m_preflight->setText(preflight.value_or(QString()));
    m_readyNote->setVisible(false);
    QPalette statusPalette = m_status->palette();
    statusPalette.setColor(QPalette::WindowText, softWhite());
    switch (probe.kind) {
    case RemoteOnboardingProbeState::Kind::idle:
        m_status->setVisible(false);
        break;
    case RemoteOnboardingProbeState::Kind::checking:
        m_status->setVisible(true);
        m_status->setText(QStringLiteral("Checking remote gateway…"));
        break;
    case RemoteOnboardingProbeState::Kind::ok: {
        const OnboardingRemoteTexts::Ready ready = OnboardingRemoteTexts::ready(probe.success.authSource);
        m_status->setVisible(true);
        m_status->setText(QStringLiteral("\u2714 ") + ready.title);
        statusPalette.setColor(QPalette::WindowText, VantrelTheme::success());
        m_readyNote->setVisible(ready.note.has_value());
        m_readyNote->setText(ready.note.value_or(QString()));
        break;
    }
    case RemoteOnboardingProbeState::Kind::failed:
        m_status->setVisible(!m_connection->remoteAuthIssue());
        m_status->setText(probe.message);
        break;
    }
    m_status->setPalette(statusPalette);
    m_prompt->setVisible(m_connection->remoteAuthIssue().has_value());
    if (const auto issue = m_connection->remoteAuthIssue()) {
        const OnboardingRemoteTexts::Prompt prompt = OnboardingRemoteTexts::prompt(*issue);
        m_promptTitle->setText(prompt.title);
        m_promptBody->setText(prompt.body);
        m_promptHint->setVisible(prompt.hint.has_value());
        m_promptHint->setText(prompt.hint.value_or(QString()));
    }
}

} // namespace vantrel
