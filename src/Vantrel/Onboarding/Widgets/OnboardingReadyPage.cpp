#include "Vantrel/Onboarding/Widgets/OnboardingReadyPage.h"

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/OnboardingConnectedServices.h"
#include "Vantrel/Onboarding/OnboardingFlow.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingServiceRows.h"
#include "Vantrel/State/AppState.h"
#include "VantrelKit/Async/Detached.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QWidget *paddedDivider()
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(OnboardingChrome::divider());
    return holder;
}

// A button drawn as a link in the accent colour, underlined while it has the keyboard focus.
QPushButton *linkButton(const QString &title)
{
    auto *button = new QPushButton(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(OnboardingChrome::font("subheadline"));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; "
                                         "padding: 2px 0px 0px 0px; text-align: left; }"
                                         "QPushButton:focus { text-decoration: underline; }")
                              .arg(VantrelTheme::accent().name()));
    return button;
}

const QString readySubtitle = QStringLiteral("Your Vantrel agent is ready. Here is what is connected.");

} // namespace

OnboardingReadyPage::OnboardingReadyPage(
    OnboardingFlow &flow, OnboardingConnectedServices &model, AuthStore *auth, AppState *state, QWidget *parent)
    : QWidget(parent)
    , m_flow(flow)
    , m_model(model)
    , m_auth(auth)
    , m_state(state)
    , m_subtitle(OnboardingChrome::pageSubtitle(readySubtitle))
    , m_account(new OnboardingServiceRows::ConnectedServiceRow(QStringLiteral("Vantrel Account"),
          QStringLiteral("Not signed in"), QStringLiteral("person.crop.circle.fill"), false))
    , m_signIn(linkButton(QStringLiteral("Sign in to finish")))
    , m_telegram(new OnboardingTelegramBlock(model, OnboardingTelegramBlock::Style::ready))
{
    setObjectName(QStringLiteral("OnboardingReadyPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(16);
    column->addWidget(OnboardingChrome::pageTitle(QStringLiteral("All set")));
    column->addWidget(m_subtitle);
    auto *card = new OnboardingCard(12, 16);
    card->column()->addWidget(m_account);
    // Signed out, the way to the account, lined up with the rows' text column.
    m_signIn->setObjectName(QStringLiteral("readySignIn"));
    connect(m_signIn, &QPushButton::clicked, this, [this] { m_flow.goToSignIn(); });
    auto *signInRow = new QHBoxLayout;
    signInRow->setContentsMargins(38, 0, 0, 0);
    signInRow->addWidget(m_signIn, 0, Qt::AlignLeft);
    card->column()->addLayout(signInRow);
    card->column()->addWidget(paddedDivider());
    card->column()->addWidget(m_telegram);
    card->column()->addWidget(paddedDivider());

    // The web dashboard: a feature row whose accessory is a link-styled button.
    const QString domain = m_model.dashboardDomain();
    auto *dashboard = new QWidget;
    auto *dashboardRow = new QHBoxLayout(dashboard);
    dashboardRow->setContentsMargins(0, 4, 0, 4);
    dashboardRow->setSpacing(12);
    dashboardRow->addWidget(
        new OnboardingServiceGlyph(QStringLiteral("globe"), VantrelTheme::accent()), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(OnboardingChrome::label(
        QStringLiteral("Web Dashboard"), "headline", VantrelTheme::textPrimary(), QFont::DemiBold));
    QLabel *about = OnboardingChrome::label(QStringLiteral("Manage your agent and its connections on %1.").arg(domain),
        "subheadline", VantrelTheme::textSecondary());
    about->setWordWrap(true);
    texts->addWidget(about);
    m_dashboard = linkButton(QStringLiteral("Open ") + domain);
    connect(m_dashboard, &QPushButton::clicked, this, [this] { m_model.openDashboard(); });
    texts->addWidget(m_dashboard, 0, Qt::AlignLeft);
    dashboardRow->addLayout(texts, 1);
    card->column()->addWidget(dashboard);

    if (m_state) {
        card->column()->addWidget(paddedDivider());
        m_launch = new QCheckBox(QStringLiteral("Launch at login"));
        m_launch->setFont(OnboardingChrome::font("body"));
        QPalette text = m_launch->palette();
        text.setColor(QPalette::WindowText, VantrelTheme::textPrimary());
        text.setColor(QPalette::ButtonText, VantrelTheme::textPrimary());
        m_launch->setPalette(text);
        m_launch->setChecked(m_state->launchAtLogin());
        // The app state's setter queues the login-item change (the last value wins); the page
        // writes nothing else.
        connect(m_launch, &QCheckBox::toggled, this, [this](bool on) {
            if (m_state->launchAtLogin() != on)
                m_state->setLaunchAtLogin(on);
        });
        connect(m_state, &AppState::launchAtLoginChanged, this, [this] {
            const QSignalBlocker blocker(m_launch);
            m_launch->setChecked(m_state->launchAtLogin());
        });
        card->column()->addWidget(m_launch);
    }
    column->addWidget(card);
    column->addStretch(1);

    if (m_auth) {
        connect(m_auth, &AuthStore::emailChanged, this, &OnboardingReadyPage::syncAccount);
        connect(m_auth, &AuthStore::isSignedInChanged, this, &OnboardingReadyPage::syncAccount);
    }
    syncAccount();
    connect(&m_flow, &OnboardingFlow::currentPageChanged, this, &OnboardingReadyPage::pageMaybeShown);
    connect(&m_flow, &OnboardingFlow::pageOrderChanged, this, &OnboardingReadyPage::pageMaybeShown);
    // Built while already current (an order that starts here): checked once the page is placed.
    QTimer::singleShot(0, this, &OnboardingReadyPage::pageMaybeShown);
}

void OnboardingReadyPage::syncAccount()
{
    // The store keeps the last e-mail after a sign-out: the account is named only while signed in.
    const bool signedIn = m_auth && m_auth->isSignedIn();
    const std::optional<QString> email = signedIn ? m_auth->email() : std::nullopt;
    if (signedIn)
        m_account->setSubtitle(email && !email->isEmpty() ? *email : QStringLiteral("Signed in"));
    else
        m_account->setSubtitle(QStringLiteral("Not signed in. Finishing needs your Vantrel account."));
    m_account->setConnected(signedIn);
    m_signIn->setVisible(!signedIn);
    m_subtitle->setText(
        signedIn ? readySubtitle : QStringLiteral("Your Vantrel agent is ready. Sign in to your account to finish."));
}

void OnboardingReadyPage::pageMaybeShown()
{
    const bool current = m_flow.activePage() == OnboardingPage::ready;
    if (current && !m_wasCurrent) {
        runDetached(m_model.checkTelegramStatus(), QStringLiteral("Onboarding: Telegram status"));
    }
    m_wasCurrent = current;
}

} // namespace vantrel
