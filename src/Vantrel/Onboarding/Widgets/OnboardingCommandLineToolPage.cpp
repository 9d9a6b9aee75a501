#include "Vantrel/Onboarding/Widgets/OnboardingCommandLineToolPage.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/OnboardingCommandLineTool.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingGlyphs.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "VantrelKit/Async/Detached.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QColor green()
{
    return QColor(52, 199, 89);
}

// White at 0.55, the colour of the status line and the hint.
QColor faint()
{
    return QColor(255, 255, 255, 140);
}

} // namespace

OnboardingCommandLineToolPage::OnboardingCommandLineToolPage(OnboardingCommandLineTool &tool, QWidget *parent)
    : QWidget(parent)
    , m_tool(tool)
    , m_install(new QPushButton)
    , m_spinner(new BusySpinner(12))
    , m_copy(new QPushButton)
    , m_installedBox(new QWidget)
    , m_installed(OnboardingChrome::label(QString(), "subheadline", green()))
    , m_status(OnboardingChrome::label(QString(), "caption", faint()))
{
    setObjectName(QStringLiteral("onboardingCommandLineToolPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(16);
    column->addWidget(OnboardingChrome::pageTitle(QStringLiteral("Install the CLI")));
    // The one fixed text with inline code: the tool's name in code style.
    QLabel *subtitle = OnboardingChrome::pageSubtitle(QString());
    subtitle->setTextFormat(Qt::RichText);
    subtitle->setText(QStringLiteral("Required for local mode: installs <code style=\"font-family: monospace\">vantrel"
                                     "</code> so systemd can run the gateway."));
    column->addWidget(subtitle, 0, Qt::AlignHCenter);

    auto *card = new OnboardingCard(10, 16);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_install->setObjectName(QStringLiteral("onboardingInstallCLI"));
    m_install->setMinimumWidth(120);
    m_install->setCursor(Qt::PointingHandCursor);
    m_install->setStyleSheet(OnboardingChrome::prominentButtonStyle());
    // The button keeps its width while the spinner stands in for its title.
    m_install->setText(QStringLiteral("Reinstall CLI"));
    m_install->setMinimumWidth(m_install->sizeHint().width());
    auto *overlay = new QHBoxLayout(m_install);
    overlay->setContentsMargins(0, 0, 0, 0);
    overlay->addWidget(m_spinner, 0, Qt::AlignCenter);
    connect(m_install, &QPushButton::clicked, this,
        [this] { runDetached(m_tool.install(), QStringLiteral("Onboarding: command-line tool install")); });
    buttons->addWidget(m_install, 0, Qt::AlignVCenter);
    m_copy->setObjectName(QStringLiteral("onboardingCopyInstallCommand"));
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setStyleSheet(OnboardingChrome::borderedButtonStyle());
    m_copy->setText(QStringLiteral("Copy install command"));
    m_copy->setMinimumWidth(m_copy->sizeHint().width());
    connect(m_copy, &QPushButton::clicked, this, [this] { m_tool.copyToPasteboard(m_tool.devLinkCommand()); });
    buttons->addWidget(m_copy, 0, Qt::AlignVCenter);
    auto *installedRow = new QHBoxLayout(m_installedBox);
    installedRow->setContentsMargins(0, 0, 0, 0);
    installedRow->setSpacing(4);
    auto *check = new QLabel;
    check->setPixmap(
        OnboardingGlyphs::pixmap(QStringLiteral("checkmark.circle.fill"), 12, green(), qMax(devicePixelRatioF(), 2.0)));
    installedRow->addWidget(check);
    // The path is the disk's, shown as it is (shortened in the middle when long; the tooltip
    // holds all of it).
    m_installed->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_installed->installEventFilter(this);
    installedRow->addWidget(m_installed, 1);
    // Beside the buttons where the card leaves room for "Installed at" and some of the path; on
    // a line of its own below them where a larger font leaves too little (it showed "Installed").
    const int besideRoom = OnboardingChrome::pageContentWidth - 2 * 16 - m_install->minimumWidth()
        - m_copy->minimumWidth() - 2 * buttons->spacing() - 12 - installedRow->spacing();
    const bool beside
        = m_installed->fontMetrics().horizontalAdvance(QStringLiteral("Installed at ~/.local/bin/")) <= besideRoom;
    if (beside)
        buttons->addWidget(m_installedBox, 1, Qt::AlignVCenter);
    buttons->addStretch(0);
    card->column()->addLayout(buttons);
    if (!beside)
        card->column()->addWidget(m_installedBox);
    m_status->setWordWrap(true);
    card->column()->addWidget(m_status);
    column->addWidget(card);

    connect(&m_tool, &OnboardingCommandLineTool::changed, this, &OnboardingCommandLineToolPage::sync);
    sync();
}

bool OnboardingCommandLineToolPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_installed && event->type() == QEvent::Resize)
        elideInstalled();
    return QWidget::eventFilter(watched, event);
}

void OnboardingCommandLineToolPage::elideInstalled()
{
    // The path shortened in the middle to the label's width (before layout: an estimate).
    if (!m_tool.installLocation())
        return;
    const QString prefix = QStringLiteral("Installed at ");
    const int room = m_installed->width() > 1 ? m_installed->width()
                                              : OnboardingChrome::pageContentWidth - 2 * 16
            - m_install->sizeHint().width() - m_copy->sizeHint().width() - 2 * 12 - 16;
    const QFontMetrics metrics = m_installed->fontMetrics();
    m_installed->setText(prefix
        + metrics.elidedText(*m_tool.installLocation(), Qt::ElideMiddle, room - metrics.horizontalAdvance(prefix)));
}

void OnboardingCommandLineToolPage::sync()
{
    const bool installing = m_tool.isInstalling();
    m_install->setText(installing  ? QString()
            : m_tool.isInstalled() ? QStringLiteral("Reinstall CLI")
                                   : QStringLiteral("Install CLI"));
    m_install->setAccessibleName(
        m_tool.isInstalled() ? QStringLiteral("Reinstall CLI") : QStringLiteral("Install CLI"));
    m_install->setEnabled(!installing);
    m_spinner->setVisible(installing);
    m_copy->setText(m_tool.copied() ? QStringLiteral("Copied") : QStringLiteral("Copy install command"));
    m_copy->setEnabled(!installing);
    const bool showInstalled = m_tool.isInstalled();
    m_installedBox->setVisible(showInstalled);
    if (showInstalled) {
        const QString text = QStringLiteral("Installed at ") + *m_tool.installLocation();
        m_installed->setToolTip(text);
        m_installed->setAccessibleName(text);
        elideInstalled();
    }
    if (m_tool.status()) {
        // The installer's words, shown as they are.
        m_status->setFont(OnboardingChrome::font("caption"));
        m_status->setText(*m_tool.status());
        m_status->show();
    } else if (!m_tool.isInstalled()) {
        m_status->setFont(OnboardingChrome::font("subheadline"));
        m_status->setText(QStringLiteral("Installs a user-space Node 22+ runtime and the CLI (no Homebrew).\n"
                                         "Rerun anytime to reinstall or update."));
        m_status->show();
    } else {
        m_status->clear();
        m_status->hide();
    }
}

} // namespace vantrel
