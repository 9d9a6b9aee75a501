#include "Vantrel/Onboarding/Widgets/OnboardingPermissionsPage.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/OnboardingPermissions.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingGlyphs.h"
#include "Vantrel/Permissions/Widgets/PermissionRow.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "VantrelKit/Async/Detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

} // namespace

OnboardingPermissionsPage::OnboardingPermissionsPage(OnboardingPermissions &permissions, QWidget *parent)
    : QWidget(parent)
    , m_permissions(permissions)
    , m_refresh(new QPushButton(QStringLiteral("Refresh")))
    , m_spinner(new BusySpinner(14))
{
    setObjectName(QStringLiteral("onboardingPermissionsPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(16);
    column->addWidget(OnboardingChrome::pageTitle(QStringLiteral("Grant permissions")));
    column->addWidget(OnboardingChrome::pageSubtitle(
                          QStringLiteral("These Linux permissions let Vantrel automate apps and capture context on "
                                         "this computer.")),
        0, Qt::AlignHCenter);

    // The notice: a shield beside a muted caption, leading-aligned in a 520 wide frame.
    auto *notice = new QWidget;
    notice->setFixedWidth(520);
    auto *noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(10);
    auto *shield = new QLabel;
    shield->setFixedWidth(18);
    shield->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    shield->setContentsMargins(0, 1, 0, 0);
    shield->setPixmap(OnboardingGlyphs::pixmap(
        QStringLiteral("lock.shield.fill"), 12, VantrelTheme::accent(), qMax(devicePixelRatioF(), 2.0)));
    noticeRow->addWidget(shield, 0, Qt::AlignTop);
    QLabel *noticeText
        = OnboardingChrome::label(QStringLiteral("Only grant permissions you are comfortable with. "
                                                 "You can change these anytime in your desktop's settings."),
            "caption", VantrelTheme::textMuted());
    noticeText->setWordWrap(true);
    // A fixed width, so that the wrapped height is known to the layout.
    noticeText->setFixedWidth(520 - 18 - 10);
    noticeRow->addWidget(noticeText, 1, Qt::AlignTop);
    column->addWidget(notice, 0, Qt::AlignHCenter);

    auto *card = new OnboardingCard(6, 14);
    for (const Capability capability : CapabilityList::allCases) {
        auto *row = new PermissionRow(capability, m_permissions.isGranted(capability), false, false);
        // The row follows the window's dark palette.
        row->setPalette(VantrelTheme::palette());
        connect(row, &PermissionRow::action, this, [this, capability] {
            runDetached(m_permissions.request(capability), QStringLiteral("Onboarding: permission request"));
        });
        card->column()->addWidget(row);
        m_rows.append(row);
    }
    auto *refreshRow = new QHBoxLayout;
    refreshRow->setContentsMargins(0, 4, 0, 0);
    refreshRow->setSpacing(12);
    m_refresh->setObjectName(QStringLiteral("onboardingPermissionsRefresh"));
    m_refresh->setToolTip(QStringLiteral("Refresh status"));
    m_refresh->setIcon(QIcon(OnboardingGlyphs::pixmap(
        QStringLiteral("arrow.clockwise"), 12, VantrelTheme::textPrimary(), qMax(devicePixelRatioF(), 2.0))));
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setStyleSheet(OnboardingChrome::borderedButtonStyle());
    connect(m_refresh, &QPushButton::clicked, this,
        [this] { runDetached(m_permissions.refresh(), QStringLiteral("Onboarding: permission refresh")); });
    refreshRow->addWidget(m_refresh, 0, Qt::AlignVCenter);
    refreshRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    refreshRow->addStretch(1);
    card->column()->addLayout(refreshRow);
    column->addWidget(card);

    connect(&m_permissions, &OnboardingPermissions::statusChanged, this, &OnboardingPermissionsPage::syncStatus);
    connect(
        &m_permissions, &OnboardingPermissions::isRequestingChanged, this, &OnboardingPermissionsPage::syncRequesting);
    syncRequesting();
}

void OnboardingPermissionsPage::syncStatus()
{
    for (PermissionRow *row : std::as_const(m_rows))
        row->setStatus(m_permissions.isGranted(row->capability()));
}

void OnboardingPermissionsPage::syncRequesting()
{
    m_spinner->setVisible(m_permissions.isRequesting());
}

} // namespace vantrel
