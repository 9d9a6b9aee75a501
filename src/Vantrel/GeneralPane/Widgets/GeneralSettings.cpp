#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Discovery/GatewayDiscoveryLiveSearches.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/GeneralPane/AppearanceMode.h"
#include "Vantrel/GeneralPane/DataExport.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettingsParts.h"
#include "Vantrel/GeneralPane/Widgets/StatusDot.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/Health/HeartbeatStore.h"
#include "Vantrel/MainWindow/Widgets/UserGuideView.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Remote/TailscaleExposureSettings.h"
#include "Vantrel/Remote/TailscaleService.h"
#include "Vantrel/Remote/Widgets/TailscaleIntegrationSection.h"
#include "Vantrel/SettingsPanes/AboutInfo.h"
#include "Vantrel/Shell/DesktopShortcuts.h"
#include "Vantrel/Shell/UpdaterProviding.h"
#include "Vantrel/Shell/Widgets/DesktopShortcutNoteView.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"
#include "Vantrel/Support/Widgets/SettingsGlyphs.h"
#include "Vantrel/Support/Widgets/SettingsToggleRow.h"
#include "VantrelDiscovery/GatewayDiscoveryModel.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vantrel {

using namespace GeneralSettingsParts;

namespace {

// The avatar: the letter on a circle of the accent at 20 %.
class Avatar final : public QLabel
{
public:
    explicit Avatar(QWidget *parent)
        : QLabel(parent)
    {
        setFixedSize(36, 36);
        setAlignment(Qt::AlignCenter);
        setTextFormat(Qt::PlainText);
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 1.2);
        f.setWeight(QFont::DemiBold);
        setFont(f);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = accent();
        fill.setAlphaF(0.2f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        // The accent for the initial, as far from it as 4.5:1 on the tinted disc needs, on the
        // window or on the card the row sits on.
        const QPalette &shown = palette();
        painter.setPen(ReadableColors::onBackgrounds(accent(),
            { ReadableColors::over(fill, shown.color(QPalette::Window)),
                ReadableColors::over(fill, ReadableColors::cardShade(shown)) }));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

QWidget *row(QWidget *parent, int spacing, QHBoxLayout **layout)
{
    auto *box = new QWidget(parent);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    *layout = h;
    return box;
}

QCoro::Task<std::optional<QString>> saveDialog(QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, QStringLiteral("Export All Conversations"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({ QStringLiteral("JSON (*.json)") });
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(DataExport::suggestedFileName);
    const auto answer = AsyncPromise<std::optional<QString>>::create();
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, dialog](int result) {
        const QStringList files = dialog->selectedFiles();
        answer->resolve(
            result == QDialog::Accepted && !files.isEmpty() ? std::optional<QString>(files.first()) : std::nullopt);
    });
    dialog->open();
    const std::optional<QString> path = co_await answer->wait();
    co_return path;
}

} // namespace

GeneralSettings::Dependencies GeneralSettings::Dependencies::live(UpdaterProviding *updater)
{
    Dependencies deps;
    deps.model = GeneralSettingsModel::Dependencies::live();
    deps.updater = updater;
    deps.controlChannel = SharedInstance<ControlChannel>::current();
    deps.heartbeat = HeartbeatStore::current();
    deps.makeDiscovery = [] { return makeGatewayDiscoveryModel(false, nullptr); };
    AppState *state = deps.model.state;
    deps.makeTailscaleSection = [state](QWidget *parent) -> QWidget * {
        auto *settings = new TailscaleExposureSettings(TailscaleExposureSettings::Dependencies::live());
        auto *section
            = new TailscaleIntegrationSection(settings, &TailscaleService::shared(), std::chrono::seconds(5), parent);
        settings->setParent(section);
        settings->setConnection(state->connectionMode(), state->isPaused());
        const auto follow = [settings, state] { settings->setConnection(state->connectionMode(), state->isPaused()); };
        QObject::connect(state, &AppState::connectionModeChanged, settings, follow);
        QObject::connect(state, &AppState::isPausedChanged, settings, follow);
        return section;
    };
    deps.nixMode = ProcessInfoSupport::isNixMode();
    deps.info = about::buildInfo();
    deps.quit = [] { QCoreApplication::quit(); };
    return deps;
}

GeneralSettings::GeneralSettings(Dependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_deps.chooseExportPath)
        m_deps.chooseExportPath = saveDialog;
    m_model = new GeneralSettingsModel(m_deps.model, this);
    m_model->setChooseExportPath([this]() { return m_deps.chooseExportPath(this); });
    if (m_deps.makeDiscovery)
        m_discovery = m_deps.makeDiscovery();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("generalSettingsPage"));
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(22, 12, 22, 16);
    stack->setSpacing(18);
    stack->addWidget(buildAccountSection());
    stack->addWidget(buildAppGroup());
    stack->addWidget(buildDataSection());
    if (m_deps.updater && m_deps.updater->isAvailable())
        stack->addWidget(buildUpdatesSection());
    stack->addWidget(buildLegalSection());
    stack->addSpacing(12);
    stack->addStretch(1);
    {
        QHBoxLayout *h = nullptr;
        QWidget *quitRow = row(page, 8, &h);
        h->addStretch(1);
        auto *quit = new QPushButton(QStringLiteral("Quit Vantrel"), quitRow);
        makeProminent(quit);
        connect(quit, &QPushButton::clicked, this, [this] {
            if (m_deps.quit)
                m_deps.quit();
        });
        h->addWidget(quit);
        stack->addWidget(quitRow);
    }
    scroll->setWidget(page);
    refreshPaletteDependents();

    if (AuthStore *auth = m_model->auth()) {
        connect(auth, &AuthStore::isSignedInChanged, this, &GeneralSettings::refreshAccount);
        connect(auth, &AuthStore::emailChanged, this, &GeneralSettings::refreshAccount);
    }
    if (HealthStore *health = m_model->health())
        connect(health, &HealthStore::changed, this, [this] {
            refreshAccount();
            refreshHealth();
            refreshReadiness();
        });
    if (AppState *state = m_model->state()) {
        for (auto signal :
            { &AppState::isPausedChanged, &AppState::launchAtLoginChanged, &AppState::showDockIconChanged,
                &AppState::iconAnimationsEnabledChanged, &AppState::canvasEnabledChanged,
                &AppState::automationBridgeEnabledChanged, &AppState::debugPaneEnabledChanged })
            connect(state, signal, this, &GeneralSettings::refreshSwitches);
        connect(state, &AppState::connectionModeChanged, this, [this] {
            refreshConnection();
            refreshAccount();
        });
        for (auto signal : { &AppState::remoteTransportChanged, &AppState::remoteTargetChanged,
                 &AppState::remoteUrlChanged, &AppState::remoteTokenChanged, &AppState::remoteTokenUnsupportedChanged,
                 &AppState::remoteIdentityChanged, &AppState::remoteProjectRootChanged,
                 &AppState::remoteCliPathChanged })
            connect(state, signal, this, &GeneralSettings::refreshRemoteFields);
    }
    connect(m_model, &GeneralSettingsModel::cameraEnabledChanged, this, &GeneralSettings::refreshSwitches);
    connect(m_model, &GeneralSettingsModel::appearanceModeChanged, this, &GeneralSettings::refreshSwitches);
    connect(m_model, &GeneralSettingsModel::remoteStatusChanged, this, [this] {
        refreshRemoteStatus();
        refreshRemoteFields();
        refreshControlBlock();
    });
    connect(m_model, &GeneralSettingsModel::gatewayStatusChanged, this, &GeneralSettings::refreshInstaller);
    connect(m_model, &GeneralSettingsModel::runtimeChanged, this, &GeneralSettings::refreshReadiness);
    connect(m_model, &GeneralSettingsModel::exportStatusChanged, this, &GeneralSettings::refreshData);
    connect(m_model, &GeneralSettingsModel::deleteStatusChanged, this, &GeneralSettings::refreshData);
    if (GatewayProcessManager *gateway = m_model->gateway()) {
        connect(gateway, &GatewayProcessManager::statusChanged, this, &GeneralSettings::refreshInstaller);
        connect(gateway, &GatewayProcessManager::lastFailureReasonChanged, this, &GeneralSettings::refreshInstaller);
    }
    if (ControlChannel *control = m_deps.controlChannel) {
        connect(control, &ControlChannel::stateChanged, this, &GeneralSettings::refreshControlBlock);
        connect(control, &ControlChannel::lastPingMsChanged, this, &GeneralSettings::refreshControlBlock);
        connect(control, &ControlChannel::authSourceLabelChanged, this, &GeneralSettings::refreshControlBlock);
    }
    if (HeartbeatStore *heartbeat = m_deps.heartbeat)
        connect(heartbeat, &HeartbeatStore::lastEventChanged, this, &GeneralSettings::refreshControlBlock);

    refreshAccount();
    refreshSwitches();
    refreshConnection();
    refreshRemoteFields();
    refreshRemoteStatus();
    refreshControlBlock();
    refreshInstaller();
    refreshReadiness();
    refreshHealth();
    refreshData();
}

GeneralSettings::~GeneralSettings()
{
    // The card is hidden again while QWidget's destructor closes the children, after this
    // object's members are gone: the watcher must not call back then.
    delete m_remoteCardWatcher;
    if (m_discovery && m_discoveryRunning)
        m_discovery->stop();
}

void GeneralSettings::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The window's palette arrives after building (and changes with the appearance).
    if (event->type() == QEvent::PaletteChange)
        refreshPaletteDependents();
}

void GeneralSettings::refreshPaletteDependents()
{
    // The pane's palette: its buttons take theirs from it only after this change is handled.
    const QIcon icon = SettingsGlyphs::icon(QStringLiteral("doc.text"), 16, palette().color(QPalette::ButtonText));
    for (QPushButton *button : std::as_const(m_glyphButtons))
        button->setIcon(icon);
    if (m_deleteButton)
        makeDestructive(m_deleteButton, palette());
}

void GeneralSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_model->paneShown();
}

// ---- account ----

QWidget *GeneralSettings::buildAccountSection()
{
    auto *section = new QWidget(this);
    auto *v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);

    auto *out = new Card(Card::Fill::accent, 14, 12, section);
    m_signedOutCard = out;
    {
        QHBoxLayout *h = nullptr;
        QWidget *top = row(out, 12, &h);
        auto *icon = new QLabel(top);
        icon->setPixmap(
            SettingsGlyphs::pixmap(QStringLiteral("person.crop.circle"), 28, accent(), devicePixelRatioF()));
        h->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(QStringLiteral("Sign in to Vantrel"), TextStyle::calloutBold, top));
        QLabel *subtitle = label(
            QStringLiteral("Keep your conversations in sync across all your devices."), TextStyle::caption, top, true);
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
        h->addLayout(texts, 1);
        out->body()->addWidget(top);
        auto *signIn = new QPushButton(
            SettingsGlyphs::icon(QStringLiteral("arrow.right.circle"), 16, Qt::white), QStringLiteral("Sign In"), out);
        makeProminent(signIn);
        signIn->setMinimumHeight(34);
        connect(signIn, &QPushButton::clicked, m_model, &GeneralSettingsModel::openSignUp);
        out->body()->addWidget(signIn);
    }
    v->addWidget(out);

    auto *in = new Card(Card::Fill::grey, 12, 10, section);
    m_signedInCard = in;
    {
        QHBoxLayout *h = nullptr;
        QWidget *identity = row(in, 12, &h);
        m_avatar = new Avatar(identity);
        h->addWidget(m_avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_accountTitle = label(QString(), TextStyle::calloutBold, identity);
        texts->addWidget(m_accountTitle);
        QHBoxLayout *mode = nullptr;
        QWidget *modeRow = row(identity, 6, &mode);
        m_accountDot = new StatusDot(6, modeRow);
        mode->addWidget(m_accountDot);
        m_modeLabel = label(QString(), TextStyle::caption, modeRow, true);
        mode->addWidget(m_modeLabel);
        mode->addStretch(1);
        texts->addWidget(modeRow);
        h->addLayout(texts, 1);
        auto *signOut = new QPushButton(QStringLiteral("Sign Out"), identity);
        connect(signOut, &QPushButton::clicked, m_model, &GeneralSettingsModel::signOut);
        h->addWidget(signOut);
        in->body()->addWidget(identity);
        QHBoxLayout *counts = nullptr;
        QWidget *countsRow = row(in, 16, &counts);
        counts->addWidget(glyphCaption(QStringLiteral("bubble.left.and.bubble.right"), &m_sessionsLabel, countsRow));
        m_channelsBox = glyphCaption(QStringLiteral("network"), &m_channelsLabel, countsRow);
        counts->addWidget(m_channelsBox);
        counts->addStretch(1);
        in->body()->addWidget(countsRow);
    }
    v->addWidget(in);
    return section;
}

void GeneralSettings::refreshAccount()
{
    AuthStore *auth = m_model->auth();
    const bool signedIn = auth && auth->isSignedIn();
    m_signedInCard->setVisible(signedIn);
    m_signedOutCard->setVisible(!signedIn);
    const std::optional<QString> email = auth ? auth->email() : std::nullopt;
    m_avatar->setText(GeneralSettingsTexts::avatarLetter(email));
    m_accountTitle->setText(GeneralSettingsTexts::accountTitle(email));
    HealthStore *health = m_model->health();
    m_accountDot->setTone(
        health ? GeneralSettingsTexts::healthTone(health->state()) : GeneralSettingsTexts::DotTone::secondary);
    if (AppState *state = m_model->state())
        m_modeLabel->setText(GeneralSettingsTexts::modeLabel(state->connectionMode()));
    const QStringList counts
        = GeneralSettingsTexts::countLabels(health ? health->snapshot() : std::optional<HealthSnapshot>());
    m_sessionsLabel->setText(counts.value(0));
    m_channelsBox->setVisible(counts.size() > 1);
    m_channelsLabel->setText(counts.value(1));
    if (m_readyAuth)
        refreshReadiness();
    refreshData();
}

// ---- app switches ----

QWidget *GeneralSettings::buildAppGroup()
{
    auto *group = new QWidget(this);
    auto *v = new QVBoxLayout(group);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    AppState *state = m_model->state();
    const auto toggle = [&](const QString &title, const QString &subtitle, std::function<void(bool)> write) {
        auto *r = new SettingsToggleRow(title, subtitle, group);
        connect(r, &SettingsToggleRow::toggled, this, [write = std::move(write)](bool on) { write(on); });
        v->addWidget(r);
        return r;
    };
    m_active = toggle(QStringLiteral("Vantrel active"),
        QStringLiteral("Pause to stop the Vantrel gateway; no messages will be processed."),
        [this](bool on) { m_model->setActive(on); });
    v->addWidget(buildConnectionSection());
    v->addWidget(divider(group));
    m_launchAtLogin = toggle(QStringLiteral("Launch at login"),
        QStringLiteral("Automatically start Vantrel after you sign in."), [state](bool on) {
            if (state)
                state->setLaunchAtLogin(on);
        });
    m_dockIcon = toggle(QStringLiteral("Show in taskbar"),
        QStringLiteral("Keep Vantrel visible in the taskbar instead of tray-only mode."), [state](bool on) {
            if (state)
                state->setShowDockIcon(on);
        });
    {
        auto *block = new QWidget(group);
        auto *b = new QVBoxLayout(block);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(4);
        b->addWidget(label(QStringLiteral("Appearance"), TextStyle::calloutBold, block));
        b->addWidget(label(QStringLiteral("Choose between dark and light mode for the main window."),
            TextStyle::caption, block, true));
        m_appearance = new QButtonGroup(block);
        QStringList titles;
        for (const QString &value : AppearanceMode::values())
            titles.append(AppearanceMode::title(value));
        b->addWidget(segmented(titles, m_appearance, 260, block));
        connect(m_appearance, &QButtonGroup::idClicked, this,
            [this](int id) { m_model->setAppearanceMode(AppearanceMode::values().value(id)); });
        v->addWidget(block);
    }
    v->addWidget(divider(group));
    // On Wayland the desktop binds the chat's hot key: say which key it gave, or which command
    // to bind where it has no shortcut service.
    if (DesktopShortcuts *shortcuts = DesktopShortcuts::current()) {
        auto *block = new QWidget(group);
        auto *b = new QVBoxLayout(block);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(4);
        b->addWidget(label(QStringLiteral("Keyboard shortcuts"), TextStyle::calloutBold, block));
        m_shortcutsNote = new DesktopShortcutNoteView(true, block);
        b->addWidget(m_shortcutsNote);
        const auto refresh
            = [this, shortcuts] { m_shortcutsNote->setNote(DesktopShortcutTexts::appShortcuts(*shortcuts)); };
        connect(shortcuts, &DesktopShortcuts::changed, m_shortcutsNote, refresh);
        refresh();
        v->addWidget(block);
        v->addWidget(divider(group));
    }
    {
        auto *block = new QWidget(group);
        auto *b = new QVBoxLayout(block);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(4);
        b->addWidget(label(QStringLiteral("Help"), TextStyle::calloutBold, block));
        auto *guide = new QPushButton(QStringLiteral("Open User Guide"), block);
        m_glyphButtons.append(guide);
        connect(guide, &QPushButton::clicked, this, &GeneralSettings::openUserGuide);
        b->addWidget(guide, 0, Qt::AlignLeft);
        v->addWidget(block);
    }
    v->addWidget(divider(group));
    m_animations = toggle(QStringLiteral("Play tray icon animations"),
        QStringLiteral("Enable idle blinks and wiggles on the status icon."), [state](bool on) {
            if (state)
                state->setIconAnimationsEnabled(on);
        });
    m_canvas = toggle(QStringLiteral("Allow Canvas"),
        QStringLiteral("Allow the agent to show and control the Canvas panel."), [state](bool on) {
            if (state)
                state->setCanvasEnabled(on);
        });
    m_camera = toggle(QStringLiteral("Allow Camera"),
        QStringLiteral("Allow the agent to capture a photo or short video via the built-in camera."),
        [this](bool on) { m_model->setCameraEnabled(on); });
    m_bridge = toggle(QStringLiteral("Enable UI automation bridge"),
        QStringLiteral("Lets signed tools outside the app drive UI automation through the Vantrel bridge."),
        [state](bool on) {
            if (state)
                state->setAutomationBridgeEnabled(on);
        });
    m_debug = toggle(QStringLiteral("Enable debug tools"),
        QStringLiteral("Show the Debug tab with development utilities."), [state](bool on) {
            if (state)
                state->setDebugPaneEnabled(on);
        });
    return group;
}

void GeneralSettings::refreshSwitches()
{
    if (AppState *state = m_model->state()) {
        m_active->setChecked(!state->isPaused());
        m_launchAtLogin->setChecked(state->launchAtLogin());
        m_dockIcon->setChecked(state->showDockIcon());
        m_animations->setChecked(state->iconAnimationsEnabled());
        m_canvas->setChecked(state->canvasEnabled());
        m_bridge->setChecked(state->automationBridgeEnabled());
        m_debug->setChecked(state->debugPaneEnabled());
    }
    m_camera->setChecked(m_model->cameraEnabled());
    // A stored value that is none of the three shows no selected entry.
    const int index = int(AppearanceMode::values().indexOf(m_model->appearanceMode()));
    m_appearance->setExclusive(false);
    for (QAbstractButton *button : m_appearance->buttons())
        button->setChecked(m_appearance->id(button) == index);
    m_appearance->setExclusive(true);
}

void GeneralSettings::openUserGuide()
{
    auto *guide = new UserGuideView(this);
    guide->setAttribute(Qt::WA_DeleteOnClose);
    guide->open();
}

// ---- your data, updates, legal ----

QWidget *GeneralSettings::buildDataSection()
{
    auto *section = new QWidget(this);
    auto *v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(sectionTitle(QStringLiteral("Your Data"), section));
    QHBoxLayout *h = nullptr;
    QWidget *exportRow = row(section, 10, &h);
    auto *exportButton = new QPushButton(QStringLiteral("Export All Conversations"), exportRow);
    m_glyphButtons.append(exportButton);
    exportButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(exportButton, &QPushButton::clicked, this, &GeneralSettings::startExport);
    h->addWidget(exportButton);
    m_exportStatus = label(QString(), TextStyle::caption, exportRow, true);
    m_exportStatus->setWordWrap(true);
    h->addWidget(m_exportStatus, 1);
    // Keeps the button at the leading edge while there is no status line.
    h->addStretch(0);
    v->addWidget(exportRow);

    m_deleteBox = new QWidget(section);
    auto *d = new QVBoxLayout(m_deleteBox);
    d->setContentsMargins(0, 0, 0, 0);
    d->setSpacing(6);
    m_deleteButton = new QPushButton(QStringLiteral("Delete Account"), m_deleteBox);
    connect(m_deleteButton, &QPushButton::clicked, this, &GeneralSettings::showDeleteConfirmation);
    d->addWidget(m_deleteButton, 0, Qt::AlignLeft);
    m_deleteStatus = label(QString(), TextStyle::caption, m_deleteBox, true);
    m_deleteStatus->setWordWrap(true);
    d->addWidget(m_deleteStatus);
    v->addWidget(m_deleteBox);
    return section;
}

void GeneralSettings::startExport()
{
    m_model->exportAllData();
}

void GeneralSettings::showDeleteConfirmation()
{
    if (m_deleteAlert)
        return;
    auto *box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Delete your account?"), QString(), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Delete your account?"));
    box->setInformativeText(
        QStringLiteral("This will permanently delete your account and all your data. This cannot be undone."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    QPushButton *confirm = box->addButton(QStringLiteral("Delete Account"), QMessageBox::DestructiveRole);
    box->setDefaultButton(cancel);
    makeDestructive(confirm, box->palette());
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton *clicked) {
        if (clicked == confirm)
            m_model->deleteAccount();
    });
    m_deleteAlert = box;
    box->open();
}

void GeneralSettings::refreshData()
{
    const auto &exportStatus = m_model->exportStatus();
    m_exportStatus->setVisible(exportStatus.has_value());
    m_exportStatus->setText(exportStatus.value_or(QString()));
    AuthStore *auth = m_model->auth();
    m_deleteBox->setVisible(auth && auth->isSignedIn());
    const auto &deleteStatus = m_model->deleteStatus();
    m_deleteStatus->setVisible(deleteStatus.has_value());
    m_deleteStatus->setText(deleteStatus.value_or(QString()));
}

QWidget *GeneralSettings::buildUpdatesSection()
{
    auto *section = new QWidget(this);
    m_updatesSection = section;
    auto *v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(sectionTitle(QStringLiteral("Updates"), section));
    auto *check = new QPushButton(QStringLiteral("Check for Updates"), section);
    connect(check, &QPushButton::clicked, this, [this] {
        if (m_deps.updater)
            m_deps.updater->checkForUpdates();
    });
    v->addWidget(check, 0, Qt::AlignLeft);
    return section;
}

QWidget *GeneralSettings::buildLegalSection()
{
    auto *section = new QWidget(this);
    auto *v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(sectionTitle(QStringLiteral("Legal"), section));
    const std::pair<QString, QString> pages[] = {
        { QStringLiteral("Privacy Policy"), QStringLiteral("/privacy") },
        { QStringLiteral("Terms of Service"), QStringLiteral("/terms") },
        { QStringLiteral("Cookie Policy"), QStringLiteral("/cookies") },
    };
    for (const auto &[title, path] : pages) {
        auto *link = new QPushButton(title + QStringLiteral("  \u2197"), section);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 0; }"));
        link->setToolTip(m_model->legalUrl(path).toString());
        const QString page = path;
        connect(link, &QPushButton::clicked, this, [this, page] { m_model->openLegal(page); });
        v->addWidget(link, 0, Qt::AlignLeft);
    }
    v->addSpacing(6);
    QLabel *version = label(GeneralSettingsTexts::appVersionString(m_deps.info), TextStyle::caption, section, true);
    v->addWidget(version);
    return section;
}

} // namespace vantrel
