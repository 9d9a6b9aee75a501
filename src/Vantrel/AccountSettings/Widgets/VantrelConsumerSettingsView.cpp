#include "Vantrel/AccountSettings/Widgets/VantrelConsumerSettingsView.h"

#include "Vantrel/Account/AccountEndpoints.h"
#include "Vantrel/Account/VantrelAuthManager.h"
#include "Vantrel/AccountSettings/Widgets/ConsumerPermissionRow.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"

#include "VantrelKit/Async/Detached.h"
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Support addresses of the product.
const char helpUrl[] = "https://vantrel.ai/docs";
const char supportMail[] = "mailto:support@vantrel.ai";

QStringList graphemes(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

QPixmap appIcon(int size, qreal ratio)
{
    const QIcon icon = QApplication::windowIcon();
    const int pixels = qRound(size * ratio);
    QPixmap out(pixels, pixels);
    out.fill(Qt::transparent);
    if (!icon.isNull()) {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, pixels, pixels), 10 * ratio, 10 * ratio);
        painter.setClipPath(clip);
        painter.drawPixmap(0, 0, icon.pixmap(QSize(pixels, pixels)).scaled(pixels, pixels));
    }
    out.setDevicePixelRatio(ratio);
    return out;
}

} // namespace

QString VantrelConsumerSettingsView::versionString(
    const std::optional<QString> &shortVersion, const std::optional<QString> &build)
{
    const QString version = shortVersion ? *shortVersion : QStringLiteral("dev");
    if (build)
        return version + QStringLiteral(" (") + *build + QStringLiteral(")");
    return version;
}

QString VantrelConsumerSettingsView::versionString()
{
    const QString version = QCoreApplication::applicationVersion();
    const QVariant build
        = QCoreApplication::instance() ? QCoreApplication::instance()->property("vantrelBuildNumber") : QVariant();
    return versionString(version.isEmpty() ? std::nullopt : std::optional<QString>(version),
        build.isValid() && !build.toString().isEmpty() ? std::optional<QString>(build.toString()) : std::nullopt);
}

QString VantrelConsumerSettingsView::initials(const std::optional<QString> &email)
{
    if (!email || email->isEmpty())
        return QStringLiteral("?");
    const QString name = email->section(QLatin1Char('@'), 0, 0);
    QStringList parts;
    QString current;
    for (const QString &g : graphemes(name)) {
        if (g.front().isLetterOrNumber()) {
            current += g;
        } else if (!current.isEmpty()) {
            parts.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        parts.append(current);
    if (parts.size() < 2)
        return graphemes(name).mid(0, 2).join(QString()).toUpper();
    const QStringList first = graphemes(parts.at(0));
    const QStringList second = graphemes(parts.at(1));
    return (first.constFirst() + second.constFirst()).toUpper();
}

VantrelConsumerSettingsView::VantrelConsumerSettingsView(Dependencies dependencies, QWidget *parent)
    : QScrollArea(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.defaults)
        m_deps.defaults = std::make_shared<UserDefaults>();
    setObjectName(QStringLiteral("accountSettingsPane"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The column follows the pane's width; it scrolls up and down only.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setPalette(VantrelTheme::palette());
    QPalette background = palette();
    background.setColor(QPalette::Window, VantrelTheme::bgPrimary());
    background.setColor(QPalette::Base, VantrelTheme::bgPrimary());
    setPalette(background);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);

    auto *content = new QWidget();
    content->setPalette(background);
    content->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(24);

    auto *title = AccountRowStyle::label(QStringLiteral("Settings"), Qt::white, 8, 700);
    column->addWidget(title);

    // Account.
    auto *account = new SettingsSection(QStringLiteral("Account"));
    auto *header = new QWidget();
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(6, 4, 6, 4);
    headerRow->setSpacing(12);
    m_avatar = new QLabel();
    m_avatar->setFixedSize(44, 44);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setTextFormat(Qt::PlainText);
    QColor avatarFill = VantrelTheme::accent();
    avatarFill.setAlphaF(0.25f);
    m_avatar->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(%1,%2,%3,64); border-radius: 22px; color: %4; font-weight: bold; }")
            .arg(avatarFill.red())
            .arg(avatarFill.green())
            .arg(avatarFill.blue())
            .arg(VantrelTheme::accent().lighter(150).name()));
    headerRow->addWidget(m_avatar);
    m_email = AccountRowStyle::label(QString(), Qt::white, 0, 500);
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    headerRow->addWidget(m_email, 1);
    account->addRow(header);
    const auto signOut = m_deps.signOut ? m_deps.signOut : std::function<void()>([auth = m_deps.auth] {
        if (auth)
            runDetached(auth->signOut(), QStringLiteral("Account: sign out"));
    });
    m_signOut = new SettingsButton(
        QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("Sign Out"), true, signOut);
    account->addRow(m_signOut);
    column->addWidget(account);

    // Integrations.
    auto *integrations = new SettingsSection(QStringLiteral("Integrations"));
    const auto defaults = m_deps.defaults;
    const auto serviceBase = [defaults] { return AccountEndpoints::current(*defaults).serviceBase; };
    struct Entry
    {
        const char *name;
        const char *description;
        const char *icon;
        QColor accent;
        const char *path;
    };
    const Entry entries[] = {
        { "Telegram", "Chat with Vantrel on Telegram", "paperplane.fill", QColor::fromRgbF(0.15f, 0.65f, 0.88f),
            "/connect?service=telegram" },
        { "Gmail", "Read and send emails", "envelope.fill", VantrelTheme::accent(), "/connect?service=gmail" },
        { "Google Calendar", "View and create events", "calendar", VantrelTheme::accent(),
            "/connect?service=calendar" },
        { "Outlook Mail", "Read and send emails", "envelope.badge.fill", VantrelTheme::accent(),
            "/connect?service=outlook" },
        { "Outlook Calendar", "View and create events", "calendar.badge.clock", VantrelTheme::accent(),
            "/connect?service=outlook-calendar" },
    };
    for (const Entry &entry : entries) {
        auto *row = new IntegrationRow(QString::fromLatin1(entry.icon), QString::fromLatin1(entry.name),
            QString::fromLatin1(entry.description), entry.accent, QString::fromLatin1(entry.path), serviceBase,
            m_deps.openUrl);
        m_integrations.append(row);
        integrations->addRow(row);
    }
    column->addWidget(integrations);

    // Preferences: the app's own start at login, and its key.
    auto *preferences = new SettingsSection(QStringLiteral("Preferences"));
    AppState *state = m_deps.state;
    m_launchAtLogin = new PreferenceToggle(
        QStringLiteral("power"), QStringLiteral("Start Vantrel on login"),
        [defaults, state] {
            if (state)
                return state->launchAtLogin();
            const auto stored = defaults->storedBool(launchAtLoginKey);
            return stored.value_or(true);
        },
        [defaults, state](bool on) {
            defaults->setBool(launchAtLoginKey, on);
            if (state)
                state->setLaunchAtLogin(on);
        });
    preferences->addRow(m_launchAtLogin);
    if (state)
        connect(state, &AppState::launchAtLoginChanged, m_launchAtLogin, &PreferenceToggle::reload);
    column->addWidget(preferences);

    // Permissions.
    auto *permissions = new SettingsSection(QStringLiteral("Permissions"));
    const Capability order[] = { Capability::microphone, Capability::notifications, Capability::accessibility,
        Capability::speechRecognition, Capability::appleScript, Capability::screenRecording, Capability::camera };
    for (const Capability capability : order) {
        ConsumerPermissionRow::Dependencies deps;
        deps.backend = m_deps.backend ? m_deps.backend(capability) : nullptr;
        deps.appleScriptGranted = [defaults] { return defaults->boolValue(appleScriptGrantedKey); };
        deps.openSettings = m_deps.openSettings;
        deps.followApplicationState = m_deps.followApplicationState;
        // Only the automation answer is at hand without waiting; the rows check themselves when shown.
        const bool granted = capability == Capability::appleScript && defaults->boolValue(appleScriptGrantedKey);
        auto *row = new ConsumerPermissionRow(capability, granted, std::move(deps));
        m_permissions.append(row);
        permissions->addRow(row);
    }
    column->addWidget(permissions);

    // Support.
    auto *support = new SettingsSection(QStringLiteral("Support"));
    const QString site = AccountEndpoints::current(*defaults).siteBase;
    support->addRow(new SettingsLink(QStringLiteral("book.fill"), QStringLiteral("Help & Documentation"),
        QString::fromLatin1(helpUrl), false, m_deps.openUrl));
    support->addRow(new SettingsLink(QStringLiteral("envelope.fill"), QStringLiteral("Contact Support"),
        QString::fromLatin1(supportMail), false, m_deps.openUrl));
    support->addRow(new SettingsLink(QStringLiteral("lock.shield.fill"), QStringLiteral("Privacy Policy"),
        site + QStringLiteral("/privacy"), false, m_deps.openUrl));
    support->addRow(new SettingsLink(QStringLiteral("doc.text.fill"), QStringLiteral("Terms of Service"),
        site + QStringLiteral("/terms"), false, m_deps.openUrl));
    support->addRow(new SettingsLink(QStringLiteral("trash"), QStringLiteral("Delete Account"),
        site + QStringLiteral("/studio/settings"), true, m_deps.openUrl));
    column->addWidget(support);

    // About.
    auto *about = new QWidget();
    auto *aboutColumn = new QVBoxLayout(about);
    aboutColumn->setContentsMargins(0, 8, 0, 8);
    aboutColumn->setSpacing(4);
    auto *icon = new QLabel();
    icon->setPixmap(appIcon(48, 2.0));
    icon->setAlignment(Qt::AlignCenter);
    aboutColumn->addWidget(icon);
    const auto centred = [aboutColumn](QLabel *label) {
        label->setAlignment(Qt::AlignCenter);
        aboutColumn->addWidget(label);
    };
    centred(AccountRowStyle::label(QStringLiteral("Vantrel"), Qt::white, 0, 700));
    centred(AccountRowStyle::label(
        QStringLiteral("Your personal AI agent, on your desktop"), VantrelTheme::textMuted(), -2, 400));
    const QString version = m_deps.versionString.isEmpty() ? versionString() : m_deps.versionString;
    centred(AccountRowStyle::label(QStringLiteral("Version ") + version, VantrelTheme::textMuted(), -2, 400));
    // The smallest line: the muted grey does not reach 4.5:1 at this size.
    centred(AccountRowStyle::label(QStringLiteral("Zelcor Labs"), VantrelTheme::textSecondary(), -3, 400));
    column->addWidget(about);
    column->addStretch(1);
    setWidget(content);

    if (m_deps.auth)
        connect(m_deps.auth, &VantrelAuthManager::changed, this, &VantrelConsumerSettingsView::refresh);
    refresh();
}

void VantrelConsumerSettingsView::refresh()
{
    const std::optional<QString> email = m_deps.auth ? m_deps.auth->userEmail() : std::nullopt;
    m_email->setText(email ? *email : QStringLiteral("Not signed in"));
    m_avatar->setText(initials(email));
    const IntegrationConnectionStatus flags = m_deps.auth ? m_deps.auth->integrations() : IntegrationConnectionStatus();
    const bool connected[] = { flags.telegramConnected, flags.gmailConnected, flags.calendarConnected,
        flags.outlookMailConnected, flags.outlookCalendarConnected };
    for (int i = 0; i < m_integrations.size(); ++i)
        m_integrations.at(i)->setConnected(connected[i]);
}

} // namespace vantrel
