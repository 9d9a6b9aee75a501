#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"

#include "Vantrel/Connection/ControlChannel.h"
#include "Vantrel/Discovery/GatewayDiscoveryLiveSearches.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/GeneralPane/AppearanceMode.h"
#include "Vantrel/GeneralPane/DataExport.h"
#include "Vantrel/GeneralPane/Widgets/GeneralAccountSection.h"
#include "Vantrel/GeneralPane/Widgets/GeneralConnectionSection.h"
#include "Vantrel/GeneralPane/Widgets/GeneralDataSection.h"
#include "Vantrel/GeneralPane/Widgets/GeneralRemoteCard.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettingsParts.h"
#include "Vantrel/Health/HeartbeatStore.h"
#include "Vantrel/MainWindow/Widgets/UserGuideView.h"
#include "Vantrel/Platform/ProcessInfoSupport.h"
#include "Vantrel/Remote/TailscaleExposureSettings.h"
#include "Vantrel/Remote/TailscaleService.h"
#include "Vantrel/Remote/Widgets/TailscaleIntegrationSection.h"
#include "Vantrel/SettingsPanes/AboutInfo.h"
#include "Vantrel/Shell/DesktopShortcuts.h"
#include "Vantrel/Shell/GlobalHotkey.h"
#include "Vantrel/Shell/UpdaterProviding.h"
#include "Vantrel/Shell/Widgets/DesktopShortcutNoteView.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/AppQuit.h"
#include "Vantrel/Support/Widgets/SettingsGlyphs.h"
#include "Vantrel/Support/Widgets/SettingsToggleRow.h"
#include "VantrelDiscovery/GatewayDiscoveryModel.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vantrel {

using namespace GeneralSettingsParts;

namespace {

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
    deps.quit = [] { requestAppQuit(); };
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

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);

    // Built inside the viewport, where setWidget() puts it: a reader walking the tree meanwhile
    // finds it among the scroll area's accessible children rather than as a stray child.
    auto *page = new QWidget(scroll->viewport());
    page->setObjectName(QStringLiteral("generalSettingsPage"));
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(22, 12, 22, 16);
    stack->setSpacing(18);
    m_account = new GeneralAccountSection(m_model, this);
    stack->addWidget(m_account);
    stack->addWidget(buildAppGroup());
    m_data = new GeneralDataSection(m_model, this);
    m_glyphButtons.append(m_data->exportButton());
    stack->addWidget(m_data);
    if (m_deps.updater && m_deps.updater->isAvailable())
        stack->addWidget(buildUpdatesSection());
    stack->addWidget(buildLegalSection());
    stack->addSpacing(12);
    stack->addStretch(1);
    {
        QHBoxLayout *h = nullptr;
        QWidget *quitRow = hrow(page, 8, &h);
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

    if (AppState *state = m_model->state()) {
        for (auto signal :
            { &AppState::isPausedChanged, &AppState::launchAtLoginChanged, &AppState::showDockIconChanged,
                &AppState::iconAnimationsEnabledChanged, &AppState::canvasEnabledChanged,
                &AppState::automationBridgeEnabledChanged, &AppState::debugPaneEnabledChanged })
            connect(state, signal, this, &GeneralSettings::refreshSwitches);
    }
    connect(m_model, &GeneralSettingsModel::cameraEnabledChanged, this, &GeneralSettings::refreshSwitches);
    connect(m_model, &GeneralSettingsModel::appearanceModeChanged, this, &GeneralSettings::refreshSwitches);

    refreshSwitches();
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
    if (m_data)
        makeDestructive(m_data->deleteButton(), palette());
}

void GeneralSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_model->paneShown();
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
    m_connection = new GeneralConnectionSection(
        m_model, { m_deps.nixMode, m_deps.makeTailscaleSection },
        [this](QWidget *parent) {
            return new GeneralRemoteCard(m_model, m_deps.makeDiscovery ? m_deps.makeDiscovery() : nullptr,
                m_deps.controlChannel, m_deps.heartbeat, m_deps.now, parent);
        },
        group);
    v->addWidget(m_connection);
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
    // to bind where it has no shortcut service. Under X the app grabs Alt+Space itself: where
    // another program holds it, say so and offer the same commands.
    DesktopShortcuts *shortcuts = DesktopShortcuts::current();
    GlobalHotkey *hotkey = shortcuts ? nullptr : SharedInstance<GlobalHotkey>::current();
    if (shortcuts || hotkey) {
        auto *section = new QWidget(group);
        auto *sectionLayout = new QVBoxLayout(section);
        sectionLayout->setContentsMargins(0, 0, 0, 0);
        sectionLayout->setSpacing(v->spacing());
        auto *block = new QWidget(section);
        auto *b = new QVBoxLayout(block);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(4);
        b->addWidget(label(QStringLiteral("Keyboard shortcuts"), TextStyle::calloutBold, block));
        m_shortcutsNote = new DesktopShortcutNoteView(true, block);
        b->addWidget(m_shortcutsNote);
        sectionLayout->addWidget(block);
        sectionLayout->addWidget(divider(section));
        m_shortcutsSection = section;
        if (shortcuts) {
            const auto refresh
                = [this, shortcuts] { m_shortcutsNote->setNote(DesktopShortcutTexts::appShortcuts(*shortcuts)); };
            connect(shortcuts, &DesktopShortcuts::changed, m_shortcutsNote, refresh);
            refresh();
        } else {
            const auto refresh = [this, hotkey] {
                if (hotkey->isRefused())
                    m_shortcutsNote->setNote(
                        DesktopShortcutTexts::appShortcutsRefused(QCoreApplication::applicationFilePath()));
                m_shortcutsSection->setVisible(hotkey->isRefused());
            };
            connect(hotkey, &GlobalHotkey::registrationChanged, m_shortcutsNote, refresh);
            refresh();
        }
        v->addWidget(section);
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

// ---- updates, legal ----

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

// ---- the sections' parts, for tests and screenshots ----

GatewayDiscoveryModel *GeneralSettings::discovery() const
{
    return m_connection->remoteCard()->discovery();
}

QWidget *GeneralSettings::signedInCard() const
{
    return m_account->signedInCard();
}

QWidget *GeneralSettings::signedOutCard() const
{
    return m_account->signedOutCard();
}

QWidget *GeneralSettings::remoteCard() const
{
    return m_connection->remoteCard();
}

QWidget *GeneralSettings::localCards() const
{
    return m_connection->localCards();
}

QWidget *GeneralSettings::cloudCard() const
{
    return m_connection->cloudCard();
}

QPushButton *GeneralSettings::testRemoteButton() const
{
    return m_connection->remoteCard()->testRemoteButton();
}

QLabel *GeneralSettings::remoteStatusLabel() const
{
    return m_connection->remoteCard()->remoteStatusLabel();
}

void GeneralSettings::setAdvancedExpanded(bool expanded)
{
    m_connection->remoteCard()->setAdvancedExpanded(expanded);
}

QLabel *GeneralSettings::exportStatusLabel() const
{
    return m_data->exportStatusLabel();
}

QLabel *GeneralSettings::deleteStatusLabel() const
{
    return m_data->deleteStatusLabel();
}

QPushButton *GeneralSettings::deleteButton() const
{
    return m_data->deleteButton();
}

void GeneralSettings::showDeleteConfirmation()
{
    m_data->showDeleteConfirmation();
}

QWidget *GeneralSettings::deleteConfirmation() const
{
    return m_data->deleteConfirmation();
}

} // namespace vantrel
