#include "Vantrel/Debug/Widgets/DebugSettings.h"

#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Debug/DebugActions.h"
#include "Vantrel/Debug/DebugSettingsController.h"
#include "Vantrel/Gateway/CLIInstaller.h"
#include "Vantrel/Gateway/CommandResolver.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/Gateway/ToolContext.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/Logging/AppLogSettings.h"
#include "Vantrel/Logging/DiagnosticsFileLog.h"
#include "Vantrel/MainWindow/OnboardingController.h"
#include "Vantrel/Platform/FileRevealer.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/TextSupport.h"
#include "Vantrel/Support/Widgets/MessageBoxPrompt.h"
#include "Vantrel/Support/Widgets/SettingsToggleRow.h"
#include "Vantrel/Usage/AgentEventStore.h"
#include "Vantrel/Usage/Widgets/AgentEventsWindow.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace vantrel {

using namespace Qt::StringLiterals;

namespace {

constexpr int labelColumnWidth = 140;
const QString keyWarning = u"The key lets vantrel:// links run the agent without asking. Share it only with "
                           "tools you trust."_s;

bool isDark(const QWidget *widget)
{
    return widget->palette().color(QPalette::Window).lightness() < 128;
}

QColor red(const QWidget *widget)
{
    return isDark(widget) ? QColor(0xff, 0x6b, 0x6b) : QColor(0xc6, 0x28, 0x28);
}

QFont scaled(QFont font, double factor, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QFont mono(const QWidget *widget, double factor)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(widget->font().pointSizeF() * factor);
    return font;
}

QLabel *label(const QString &text, QWidget *parent, double factor = 1.0, bool secondary = false, bool wrap = true)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(wrap);
    l->setFont(scaled(l->font(), factor));
    if (secondary)
        l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    QLabel *l = label(text, parent, 0.88);
    l->setFont(scaled(parent->font(), 0.88, QFont::DemiBold));
    return l;
}

// A path or command: one line, selectable and copyable, without a frame or fill of its own.
QLineEdit *valueField(QWidget *parent, double factor = 0.82)
{
    auto *field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setFrame(false);
    field->setFont(mono(parent, factor));
    field->setAutoFillBackground(false);
    field->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    field->setForegroundRole(QPalette::PlaceholderText);
    QPalette p = field->palette();
    p.setColor(QPalette::Text, p.color(QPalette::PlaceholderText));
    field->setPalette(p);
    return field;
}

void setValue(QLineEdit *field, const QString &text)
{
    field->setText(text);
    field->setToolTip(text);
    field->setCursorPosition(0);
}

// A bordered button; the prominent one (the section's main action) in a heavier weight.
QPushButton *pushButton(const QString &text, QWidget *parent, bool prominent = false)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    if (prominent) {
        QFont f = button->font();
        f.setWeight(QFont::DemiBold);
        button->setFont(f);
    }
    return button;
}

QWidget *row(QWidget *parent, std::initializer_list<QWidget *> widgets, bool stretch = true)
{
    auto *w = new QWidget(parent);
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *child : widgets) {
        child->setParent(w);
        layout->addWidget(child);
    }
    if (stretch)
        layout->addStretch(1);
    return w;
}

QGridLayout *sectionGrid()
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    grid->setColumnMinimumWidth(0, labelColumnWidth);
    grid->setColumnStretch(1, 1);
    return grid;
}

QLabel *gridLabel(const QString &title, QWidget *parent)
{
    QLabel *l = label(title, parent, 1.0, true, false);
    l->setFixedWidth(labelColumnWidth);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QPixmap dot(const QColor &colour, qreal dpr)
{
    QPixmap pixmap(QSize(10, 10) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, 10, 10));
    return pixmap;
}

// A rounded card tinted with the text colour at a low opacity, so it reads in both themes.
class Card : public QFrame
{
public:
    Card(double opacity, int radius, QWidget *parent)
        : QFrame(parent)
        , m_opacity(opacity)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::PlaceholderText);
        fill.setAlphaF(m_opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
        QFrame::paintEvent(event);
    }

private:
    double m_opacity;
    int m_radius;
};

} // namespace

DebugSettings::DebugSettings(Dependencies deps, QWidget *parent)
    : QScrollArea(parent)
    , m_deps(std::move(deps))
{
    setObjectName(u"DebugSettings"_s);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_controller = m_deps.controller ? m_deps.controller : new DebugSettingsController(this);
    if (!m_deps.state)
        m_deps.state = SharedInstance<AppState>::current();
    if (!m_deps.gateway)
        m_deps.gateway = &GatewayProcessManager::shared();
    if (!m_deps.health)
        m_deps.health = SharedInstance<HealthStore>::current();
    if (!m_deps.confirmKill) {
        m_deps.confirmKill = [](QString title, QString text) {
            return MessageBoxPrompt::ask(
                QMessageBox::Warning, std::move(title), std::move(text), u"Kill"_s, QMessageBox::DestructiveRole);
        };
    }
    if (!m_deps.alert)
        m_deps.alert
            = [](QString title, QString text) { MessageBoxPrompt::show(QMessageBox::Information, title, text); };
    if (!m_deps.chooseFile) {
        m_deps.chooseFile = [this](QString startFolder, std::function<void(std::optional<QString>)> done) {
            auto *dialog = new QFileDialog(window(), u"Select models.generated.ts"_s, startFolder);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setFileMode(QFileDialog::ExistingFile);
            dialog->setNameFilters({ u"TypeScript source (*.ts)"_s, u"All files (*)"_s });
            connect(dialog, &QFileDialog::fileSelected, this, [done](const QString &file) { done(file); });
            connect(dialog, &QFileDialog::rejected, this, [done] { done(std::nullopt); });
            dialog->open();
        };
    }
    if (!m_deps.reveal)
        m_deps.reveal = [](QString path) {
            runDetached(
                [](QString p) -> QCoro::Task<void> {
                    const bool shown = co_await FileRevealer::reveal(p);
                    Q_UNUSED(shown)
                }(std::move(path)),
                QStringLiteral("Debug: reveal in the file manager"));
        };
    if (!m_deps.openFolder)
        m_deps.openFolder
            = [](const QString &folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    if (!m_deps.copy)
        m_deps.copy = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    if (!m_deps.sendTestNotification)
        m_deps.sendTestNotification = [] {
            runDetached(DebugActions::sendTestNotification(), QStringLiteral("Debug: send test notification"));
        };
    if (!m_deps.openAgentEvents) {
        m_deps.openAgentEvents = [] {
            AgentEventStore *store = SharedInstance<AgentEventStore>::current();
            if (!store)
                return;
            auto *window = new AgentEventsWindow(store);
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->setWindowTitle(u"Agent Events"_s);
            window->resize(620, 420);
            window->show();
            window->raise();
            window->activateWindow();
        };
    }
    if (!m_deps.restartGateway)
        m_deps.restartGateway = [] { DebugActions::restartGateway(); };
    if (!m_deps.restartApp)
        m_deps.restartApp = [] { DebugActions::restartApp(); };
    if (!m_deps.restartOnboarding) {
        m_deps.restartOnboarding = [state = m_deps.state] {
            OnboardingController *onboarding = SharedInstance<OnboardingController>::current();
            if (state && onboarding)
                DebugActions::restartOnboarding(*state, *UserDefaults::standard(), *onboarding);
        };
    }
    if (!m_deps.cliPath)
        m_deps.cliPath = CLIInstaller::installedLocation(CommandResolver::preferredPaths(ToolContext::current()));
    if (m_deps.binaryPath.isEmpty())
        m_deps.binaryPath = QCoreApplication::applicationFilePath();
    if (m_deps.pid <= 0)
        m_deps.pid = QCoreApplication::applicationPid();

    auto *page = new QWidget(this);
    page->setObjectName(u"DebugSettingsPage"_s);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(buildHeader());
    const std::pair<const char *, QWidget *(DebugSettings::*)()> sections[] = {
        { "Gateway startup", &DebugSettings::buildGatewayServiceSection },
        { "App", &DebugSettings::buildAppSection },
        { "Gateway", &DebugSettings::buildGatewaySection },
        { "Logs", &DebugSettings::buildLogsSection },
        { "Ports", &DebugSettings::buildPortsSection },
        { "Paths", &DebugSettings::buildPathsSection },
        { "Quick actions", &DebugSettings::buildQuickActionsSection },
        { "Canvas", &DebugSettings::buildCanvasSection },
        { "Experiments", &DebugSettings::buildExperimentsSection },
    };
    for (const auto &[title, build] : sections) {
        auto *box = new PlainSettingsGroupBox(QString::fromLatin1(title), page);
        box->contentLayout()->addWidget((this->*build)());
        layout->addWidget(box);
    }
    layout->addStretch(1);
    setWidget(page);

    connect(m_controller, &DebugSettingsController::changed, this, &DebugSettings::refresh);
    connect(m_controller, &DebugSettingsController::killConfirmationRequested, this,
        [this](const PortGuardian::ReportListener &listener) { askKill(listener.pid, listener.command); });
    if (m_deps.gateway) {
        connect(m_deps.gateway, &GatewayProcessManager::statusChanged, this, &DebugSettings::refreshGateway);
        connect(m_deps.gateway, &GatewayProcessManager::logChanged, this, &DebugSettings::refreshGateway);
    }
    if (m_deps.health)
        connect(m_deps.health, &HealthStore::changed, this, &DebugSettings::refreshHealth);
    if (m_deps.state)
        connect(m_deps.state, &AppState::connectionModeChanged, this, &DebugSettings::refreshGateway);
    refresh();
    refreshGateway();
    refreshHealth();
    applyTones();
}

DebugSettings::DebugSettings(QWidget *parent)
    : DebugSettings(Dependencies(), parent)
{
}

DebugSettings::~DebugSettings() = default;

QPushButton *DebugSettings::button(const QString &text) const
{
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

void DebugSettings::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    runDetached(m_controller->loadDeepLinkKey(), QStringLiteral("Debug: load deep link key"));
    if (m_deps.preview)
        return;
    QPointer<DebugSettingsController> controller(m_controller);
    runDetached(
        [](QPointer<DebugSettingsController> c) -> QCoro::Task<void> {
            if (!c)
                co_return;
            co_await c->reloadModels();
            if (c)
                c->loadSessionStorePath();
        }(controller),
        QStringLiteral("Debug: model reload"));
}

void DebugSettings::changeEvent(QEvent *event)
{
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyTones();
        refreshHealth();
    }
}

void DebugSettings::applyTones()
{
    for (QLabel *l : std::as_const(m_errorLabels)) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, red(this));
        l->setPalette(p);
    }
    refresh();
}

// ---- sections ----

QWidget *DebugSettings::buildHeader()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    QLabel *title = label(u"Debug"_s, w);
    title->setFont(scaled(font(), 1.45, QFont::DemiBold));
    layout->addWidget(title);
    layout->addWidget(label(u"Tools for diagnosing local issues (Gateway, ports, logs, Canvas)."_s, w, 0.95, true));
    return w;
}

QWidget *DebugSettings::buildGatewayServiceSection()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_attachOnly = new SettingsToggleRow(u"Attach only (skip systemd service install)"_s,
        u"When enabled, Vantrel won't install or manage ai.vantrel.gateway. It will only attach to an existing "
        "Gateway."_s,
        w);
    m_attachOnly->setChecked(m_controller->launchAgentWriteDisabled());
    connect(m_attachOnly, &SettingsToggleRow::toggled, this,
        [this](bool on) { m_controller->setLaunchAgentWriteDisabled(on); });
    layout->addWidget(m_attachOnly);
    m_attachError = label({}, w, 0.88);
    m_errorLabels << m_attachError;
    layout->addWidget(m_attachError);
    return w;
}

QWidget *DebugSettings::buildAppSection()
{
    auto *w = new QWidget;
    QGridLayout *grid = sectionGrid();
    w->setLayout(grid);
    grid->addWidget(gridLabel(u"Health"_s, w), 0, 0);
    m_healthDot = new QLabel(w);
    m_healthText = label({}, w, 1.0, false, false);
    QWidget *health = row(w, { m_healthDot, m_healthText });
    grid->addWidget(health, 0, 1);

    grid->addWidget(gridLabel(u"CLI"_s, w), 1, 0);
    m_cliPath = valueField(w, 0.88);
    grid->addWidget(m_cliPath, 1, 1);

    grid->addWidget(gridLabel(u"PID"_s, w), 2, 0);
    QLabel *pid = label(QString::number(m_deps.pid), w);
    pid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(pid, 2, 1);

    grid->addWidget(gridLabel(u"Binary path"_s, w), 3, 0);
    QLineEdit *binary = valueField(w);
    setValue(binary, m_deps.binaryPath);
    grid->addWidget(binary, 3, 1);

    if (m_deps.cliPath && !m_deps.cliPath->isEmpty()) {
        setValue(m_cliPath, *m_deps.cliPath);
    } else {
        setValue(m_cliPath, u"missing"_s);
        m_cliPath->setProperty("missing", true);
    }
    return w;
}

QWidget *DebugSettings::buildGatewaySection()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    QGridLayout *grid = sectionGrid();
    grid->addWidget(gridLabel(u"Status"_s, w), 0, 0);
    m_gatewayStatus = label({}, w);
    m_gatewayStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_gatewayStatus, 0, 1);
    grid->addWidget(gridLabel(u"Key"_s, w), 1, 0);
    m_keyField = valueField(w, 0.78);
    m_keyField->setToolTip(keyWarning);
    m_keyReveal = pushButton(u"Show"_s, w);
    m_keyReveal->setToolTip(u"Shows the key in full."_s);
    connect(m_keyReveal, &QPushButton::clicked, this,
        [this] { m_controller->setDeepLinkKeyRevealed(!m_controller->deepLinkKeyRevealed()); });
    QPushButton *copy = pushButton(u"Copy"_s, w);
    copy->setToolTip(keyWarning);
    connect(copy, &QPushButton::clicked, this, [this] {
        if (!m_controller->deepLinkKey().isEmpty())
            m_deps.copy(m_controller->deepLinkKey());
    });
    QPushButton *copySample = pushButton(u"Copy sample URL"_s, w);
    copySample->setToolTip(keyWarning);
    connect(copySample, &QPushButton::clicked, this, [this] {
        if (!m_controller->deepLinkKey().isEmpty())
            m_deps.copy(DebugSettingsController::sampleDeepLink(m_controller->deepLinkKey()));
    });
    auto *keyRow = new QWidget(w);
    auto *keyLayout = new QHBoxLayout(keyRow);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->setSpacing(8);
    keyLayout->addWidget(m_keyField, 1);
    keyLayout->addWidget(m_keyReveal);
    keyLayout->addWidget(copy);
    keyLayout->addWidget(copySample);
    grid->addWidget(keyRow, 1, 1);
    layout->addLayout(grid);
    layout->addWidget(label(u"Deep links (vantrel://…) are always enabled; the key controls unattended runs. "
                            "Anyone holding the key can run the agent without being asked."_s,
        w, 0.78, true));

    layout->addWidget(heading(u"Stdout / stderr"_s, w));
    m_gatewayLog = new QPlainTextEdit(w);
    m_gatewayLog->setReadOnly(true);
    m_gatewayLog->setFont(mono(w, 0.85));
    m_gatewayLog->setFixedHeight(180);
    m_gatewayLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_gatewayLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(m_gatewayLog);
    m_restartGateway = pushButton(u"Restart Gateway"_s, w);
    connect(m_restartGateway, &QPushButton::clicked, this, [this] { m_deps.restartGateway(); });
    QPushButton *clearLog = pushButton(u"Clear log"_s, w);
    connect(clearLog, &QPushButton::clicked, this, [this] {
        if (m_deps.gateway)
            m_deps.gateway->clearLog();
    });
    layout->addWidget(row(w, { m_restartGateway, clearLog }));
    return w;
}

QWidget *DebugSettings::buildLogsSection()
{
    auto *w = new QWidget;
    QGridLayout *grid = sectionGrid();
    w->setLayout(grid);
    grid->addWidget(gridLabel(u"Gateway log"_s, w), 0, 0);
    QPushButton *open = pushButton(u"Open"_s, w);
    QLineEdit *logPath = valueField(w, 0.78);
    setValue(logPath, DebugActions::pinoLogPath());
    connect(open, &QPushButton::clicked, this, [this, logPath] {
        setValue(logPath, DebugActions::pinoLogPath());
        DebugActions::openLog(m_deps.reveal, m_deps.alert);
    });
    auto *logRow = new QWidget(w);
    auto *logLayout = new QHBoxLayout(logRow);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(8);
    logLayout->addWidget(open);
    logLayout->addWidget(logPath, 1);
    grid->addWidget(logRow, 0, 1);

    grid->addWidget(gridLabel(u"App logging"_s, w), 1, 0);
    auto *logging = new QWidget(w);
    auto *loggingLayout = new QVBoxLayout(logging);
    loggingLayout->setContentsMargins(0, 0, 0, 0);
    loggingLayout->setSpacing(8);
    m_logLevel = new QComboBox(logging);
    m_logLevel->setAccessibleName(u"Verbosity"_s);
    m_logLevel->setToolTip(u"Controls the app log verbosity."_s);
    const std::pair<const char *, LogLevel> levels[] = { { "Trace", LogLevel::trace }, { "Debug", LogLevel::debug },
        { "Info", LogLevel::info }, { "Notice", LogLevel::notice }, { "Warning", LogLevel::warning },
        { "Error", LogLevel::error }, { "Critical", LogLevel::critical } };
    for (const auto &[title, level] : levels)
        m_logLevel->addItem(QString::fromLatin1(title), logLevelName(level));
    m_logLevel->setCurrentIndex(m_logLevel->findData(logLevelName(AppLogSettings::logLevel())));
    connect(m_logLevel, &QComboBox::activated, this, [this](int index) {
        if (const auto level = logLevelFromName(m_logLevel->itemData(index).toString()))
            AppLogSettings::setLogLevel(*level);
    });
    loggingLayout->addWidget(row(logging, { m_logLevel }));
    m_fileLog = new QCheckBox(u"Write rolling diagnostics log (JSONL)"_s, logging);
    m_fileLog->setToolTip(u"Writes a rotating, local-only log under "_s + DiagnosticsFileLog::logDirectoryURL()
        + u". Enable only while actively debugging."_s);
    m_fileLog->setChecked(UserDefaults::standard()->boolValue(AppLogSettings::fileLogEnabledKey));
    connect(m_fileLog, &QCheckBox::toggled, this,
        [](bool on) { UserDefaults::standard()->setBool(AppLogSettings::fileLogEnabledKey, on); });
    loggingLayout->addWidget(m_fileLog);
    QPushButton *openFolder = pushButton(u"Open folder"_s, logging);
    connect(openFolder, &QPushButton::clicked, this, [this] {
        const QString folder = DiagnosticsFileLog::logDirectoryURL();
        if (QFileInfo(folder).isDir())
            m_deps.openFolder(folder);
    });
    QPushButton *clear = pushButton(u"Clear"_s, logging);
    connect(clear, &QPushButton::clicked, this, [] {
        runDetached(DiagnosticsFileLog::shared().clear(), QStringLiteral("Debug: clearing the diagnostics log"));
    });
    loggingLayout->addWidget(row(logging, { openFolder, clear }));
    QLineEdit *diagnosticsPath = valueField(logging, 0.78);
    setValue(diagnosticsPath,
        QDir(DiagnosticsFileLog::logDirectoryURL()).filePath(QString::fromLatin1(DiagnosticsFileLog::fileName)));
    loggingLayout->addWidget(diagnosticsPath);
    grid->addWidget(logging, 1, 1);
    return w;
}

QWidget *DebugSettings::buildPortsSection()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *title = heading(u"Port diagnostics"_s, w);
    m_portBusy = new QProgressBar(w);
    m_portBusy->setRange(0, 0);
    m_portBusy->setTextVisible(false);
    m_portBusy->setFixedSize(60, 8);
    m_checkPorts = pushButton(u"Check gateway ports"_s, w, true);
    connect(m_checkPorts, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->runPortCheck(), QStringLiteral("Debug: run port check")); });
    m_resetTunnel = pushButton(u"Reset SSH tunnel"_s, w);
    connect(m_resetTunnel, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->resetGatewayTunnel(), QStringLiteral("Debug: reset gateway tunnel")); });
    auto *header = new QWidget(w);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(title);
    headerLayout->addWidget(m_portBusy);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_checkPorts);
    headerLayout->addWidget(m_resetTunnel);
    layout->addWidget(header);
    m_killStatus = label({}, w, 0.82, true);
    m_killStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_killStatus);
    m_tunnelStatus = label({}, w, 0.82, true);
    m_tunnelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_tunnelStatus);
    m_portHint = label({}, w, 0.82, true);
    layout->addWidget(m_portHint);
    m_reports = new QVBoxLayout;
    m_reports->setContentsMargins(0, 0, 0, 0);
    m_reports->setSpacing(8);
    layout->addLayout(m_reports);
    return w;
}

void DebugSettings::rebuildReports()
{
    while (QLayoutItem *item = m_reports->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget *parent = m_reports->parentWidget();
    const QColor unexpected = red(this);
    for (const PortGuardian::PortReport &report : m_controller->portReports()) {
        auto *card = new Card(0.08, 6, parent);
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(8, 8, 8, 8);
        cardLayout->setSpacing(4);
        QLabel *port = label(u"Port "_s + QString::number(report.port), card, 0.92);
        port->setFont(scaled(font(), 0.92, QFont::DemiBold));
        cardLayout->addWidget(port);
        QLabel *status = label(report.text, card, 0.88, true);
        status->setTextInteractionFlags(Qt::TextSelectableByMouse);
        cardLayout->addWidget(status);
        for (const PortGuardian::ReportListener &listener : report.listeners) {
            auto *entry = new Card(0.05, 4, card);
            auto *entryLayout = new QVBoxLayout(entry);
            entryLayout->setContentsMargins(6, 6, 6, 6);
            entryLayout->setSpacing(2);
            QLineEdit *name = valueField(entry, 0.88);
            setValue(name, listener.command + u" ("_s + QString::number(listener.pid) + u")"_s);
            if (!listener.expected) {
                QPalette p = name->palette();
                p.setColor(QPalette::Text, unexpected);
                name->setPalette(p);
            }
            QPushButton *kill = pushButton(u"Kill"_s, entry);
            kill->setAccessibleName(u"Kill "_s + listener.command + u" ("_s + QString::number(listener.pid) + u")"_s);
            const qint32 pid = listener.pid;
            connect(kill, &QPushButton::clicked, this,
                [this, pid] { runDetached(m_controller->requestKill(pid), QStringLiteral("Debug: request kill")); });
            auto *line = new QWidget(entry);
            auto *lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            lineLayout->addWidget(name, 1);
            lineLayout->addWidget(kill);
            entryLayout->addWidget(line);
            auto *full = new QLabel(entry);
            full->setTextFormat(Qt::PlainText);
            full->setFont(mono(entry, 0.78));
            full->setForegroundRole(QPalette::PlaceholderText);
            full->setWordWrap(true);
            full->setTextInteractionFlags(Qt::TextSelectableByMouse);
            full->setText(listener.fullCommand);
            full->setToolTip(listener.fullCommand);
            full->setMaximumHeight(full->fontMetrics().lineSpacing() * 2 + 2);
            entryLayout->addWidget(full);
            cardLayout->addWidget(entry);
        }
        m_reports->addWidget(card);
    }
}

QCoro::Task<void> DebugSettings::askKill(qint32 pid, QString command)
{
    QPointer<DebugSettings> self(this);
    const QString title = u"Kill "_s + command + u" ("_s + QString::number(pid) + u")?"_s;
    const bool accepted
        = co_await m_deps.confirmKill(title, u"This process looks expected for the current mode. Kill anyway?"_s);
    if (!self)
        co_return;
    const std::optional<PortGuardian::ReportListener> &pending = m_controller->pendingKill();
    if (!pending || pending->pid != pid)
        co_return;
    if (accepted)
        co_await m_controller->confirmPendingKill();
    else
        m_controller->cancelPendingKill();
}

QWidget *DebugSettings::buildPathsSection()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *root = new QWidget(w);
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(6);
    rootLayout->addWidget(heading(u"Vantrel project root"_s, root));
    m_rootField = new QLineEdit(root);
    m_rootField->setPlaceholderText(u"Path to vantrel repo"_s);
    m_rootField->setFont(mono(root, 0.9));
    m_rootField->setText(m_controller->gatewayRootInput());
    connect(
        m_rootField, &QLineEdit::textEdited, this, [this](const QString &t) { m_controller->setGatewayRootInput(t); });
    connect(m_rootField, &QLineEdit::returnPressed, this, [this] { m_controller->saveRelayRoot(); });
    QPushButton *save = pushButton(u"Save"_s, root, true);
    connect(save, &QPushButton::clicked, this, [this] { m_controller->saveRelayRoot(); });
    QPushButton *reset = pushButton(u"Reset"_s, root);
    connect(reset, &QPushButton::clicked, this, [this] {
        m_controller->resetRelayRoot();
        m_rootField->setText(m_controller->gatewayRootInput());
    });
    auto *rootRow = new QWidget(root);
    auto *rootRowLayout = new QHBoxLayout(rootRow);
    rootRowLayout->setContentsMargins(0, 0, 0, 0);
    rootRowLayout->setSpacing(8);
    rootRowLayout->addWidget(m_rootField, 1);
    rootRowLayout->addWidget(save);
    rootRowLayout->addWidget(reset);
    rootLayout->addWidget(rootRow);
    rootLayout->addWidget(
        label(u"Used for pnpm/node fallback and PATH population when launching the gateway."_s, root, 0.82, true));
    layout->addWidget(root);

    auto *divider = new QFrame(w);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *gridHost = new QWidget(w);
    QGridLayout *grid = sectionGrid();
    gridHost->setLayout(grid);
    grid->addWidget(gridLabel(u"Session store"_s, gridHost), 0, 0);
    auto *store = new QWidget(gridHost);
    auto *storeLayout = new QVBoxLayout(store);
    storeLayout->setContentsMargins(0, 0, 0, 0);
    storeLayout->setSpacing(6);
    m_storeField = new QLineEdit(store);
    m_storeField->setPlaceholderText(u"Path"_s);
    m_storeField->setFont(mono(store, 0.9));
    m_storeField->setMinimumWidth(360);
    connect(
        m_storeField, &QLineEdit::textEdited, this, [this](const QString &t) { m_controller->setSessionStorePath(t); });
    QPushButton *saveStore = pushButton(u"Save"_s, store, true);
    connect(saveStore, &QPushButton::clicked, this, [this] { m_controller->saveSessionStorePath(); });
    auto *storeRow = new QWidget(store);
    auto *storeRowLayout = new QHBoxLayout(storeRow);
    storeRowLayout->setContentsMargins(0, 0, 0, 0);
    storeRowLayout->setSpacing(8);
    storeRowLayout->addWidget(m_storeField, 1);
    storeRowLayout->addWidget(saveStore);
    storeLayout->addWidget(storeRow);
    m_storeNote = label({}, store, 0.88, true);
    storeLayout->addWidget(m_storeNote);
    grid->addWidget(store, 0, 1);

    grid->addWidget(gridLabel(u"Model catalog"_s, gridHost), 1, 0);
    auto *catalog = new QWidget(gridHost);
    auto *catalogLayout = new QVBoxLayout(catalog);
    catalogLayout->setContentsMargins(0, 0, 0, 0);
    catalogLayout->setSpacing(6);
    m_catalogPath = new QLabel(catalog);
    m_catalogPath->setTextFormat(Qt::PlainText);
    m_catalogPath->setFont(mono(catalog, 0.88));
    m_catalogPath->setForegroundRole(QPalette::PlaceholderText);
    m_catalogPath->setWordWrap(true);
    m_catalogPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    catalogLayout->addWidget(m_catalogPath);
    QPushButton *choose = pushButton(u"Choose models.generated.ts…"_s, catalog);
    choose->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString current = m_controller->modelCatalogPath();
        const QString start = current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath();
        QPointer<DebugSettingsController> controller(m_controller);
        m_deps.chooseFile(start, [controller](std::optional<QString> path) {
            if (controller)
                runDetached(
                    controller->catalogFileChosen(std::move(path)), QStringLiteral("Debug: catalog file chosen"));
        });
    });
    m_reloadModels = pushButton(u"Reload models"_s, catalog);
    m_reloadModels->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    connect(m_reloadModels, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->reloadModels(), QStringLiteral("Debug: reload models")); });
    catalogLayout->addWidget(row(catalog, { choose, m_reloadModels }));
    m_catalogStatus = label({}, catalog, 0.88, true);
    catalogLayout->addWidget(m_catalogStatus);
    catalogLayout->addWidget(
        label(u"Local fallback for model picker when gateway models.list is unavailable."_s, catalog, 0.88, true));
    grid->addWidget(catalog, 1, 1);
    layout->addWidget(gridHost);
    return w;
}

QWidget *DebugSettings::buildQuickActionsSection()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QPushButton *notify = pushButton(u"Send Test Notification"_s, w);
    connect(notify, &QPushButton::clicked, this, [this] { m_deps.sendTestNotification(); });
    QPushButton *events = pushButton(u"Open Agent Events"_s, w, true);
    connect(events, &QPushButton::clicked, this, [this] { m_deps.openAgentEvents(); });
    layout->addWidget(row(w, { notify, events }));

    auto *voice = new QWidget(w);
    auto *voiceLayout = new QVBoxLayout(voice);
    voiceLayout->setContentsMargins(0, 0, 0, 0);
    voiceLayout->setSpacing(4);
    m_debugVoice = pushButton(u"Send debug voice"_s, voice, true);
    connect(m_debugVoice, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->sendVoiceDebug(), QStringLiteral("Debug: send voice debug")); });
    voiceLayout->addWidget(row(voice, { m_debugVoice }));
    m_debugVoiceLine = label({}, voice, 0.88, true);
    m_debugVoiceLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    voiceLayout->addWidget(m_debugVoiceLine);
    layout->addWidget(voice);

    auto *restart = new QWidget(w);
    auto *restartLayout = new QVBoxLayout(restart);
    restartLayout->setContentsMargins(0, 0, 0, 0);
    restartLayout->setSpacing(4);
    restartLayout->addWidget(label(u"Note: the desktop may require restarting Vantrel after granting accessibility "
                                   "or screen recording access."_s,
        restart, 0.88, true));
    QPushButton *restartVantrel = pushButton(u"Restart Vantrel"_s, restart);
    restartVantrel->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    connect(restartVantrel, &QPushButton::clicked, this, [this] { m_deps.restartApp(); });
    restartLayout->addWidget(row(restart, { restartVantrel }));
    layout->addWidget(restart);

    QPushButton *restartApp = pushButton(u"Restart app"_s, w);
    connect(restartApp, &QPushButton::clicked, this, [this] { m_deps.restartApp(); });
    QPushButton *onboarding = pushButton(u"Restart onboarding"_s, w);
    connect(onboarding, &QPushButton::clicked, this, [this] { m_deps.restartOnboarding(); });
    QPushButton *reveal = pushButton(u"Reveal app in file manager"_s, w);
    connect(reveal, &QPushButton::clicked, this, [this] { m_deps.reveal(m_deps.binaryPath); });
    layout->addWidget(row(w, { restartApp, onboarding, reveal }));
    return w;
}

QWidget *DebugSettings::buildCanvasSection()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(label(u"Enable/disable Canvas in General settings."_s, w, 0.88, true));

    m_canvasKey = new QLineEdit(w);
    m_canvasKey->setPlaceholderText(u"Session"_s);
    m_canvasKey->setFont(mono(w, 0.88));
    m_canvasKey->setFixedWidth(160);
    m_canvasKey->setText(m_controller->canvasSessionKey());
    connect(
        m_canvasKey, &QLineEdit::textEdited, this, [this](const QString &t) { m_controller->setCanvasSessionKey(t); });
    QPushButton *show = pushButton(u"Show panel"_s, w, true);
    connect(show, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->canvasPresent(), QStringLiteral("Debug: canvas present")); });
    QPushButton *hide = pushButton(u"Hide panel"_s, w);
    connect(hide, &QPushButton::clicked, this, [this] { m_controller->canvasHide(); });
    QPushButton *sample = pushButton(u"Write sample page"_s, w);
    connect(sample, &QPushButton::clicked, this, [this] {
        runDetached(m_controller->canvasWriteSamplePage(), QStringLiteral("Debug: canvas write sample page"));
    });
    layout->addWidget(row(w, { m_canvasKey, show, hide, sample }));

    m_canvasJs = new QLineEdit(w);
    m_canvasJs->setPlaceholderText(u"Eval JS"_s);
    m_canvasJs->setFont(mono(w, 0.88));
    m_canvasJs->setMaximumWidth(520);
    m_canvasJs->setText(m_controller->canvasEvalJS());
    connect(m_canvasJs, &QLineEdit::textEdited, this, [this](const QString &t) { m_controller->setCanvasEvalJS(t); });
    QPushButton *eval = pushButton(u"Eval"_s, w);
    connect(eval, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->canvasEval(), QStringLiteral("Debug: canvas eval")); });
    QPushButton *snapshot = pushButton(u"Snapshot"_s, w);
    connect(snapshot, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->canvasSnapshot(), QStringLiteral("Debug: canvas snapshot")); });
    auto *evalRow = new QWidget(w);
    auto *evalLayout = new QHBoxLayout(evalRow);
    evalLayout->setContentsMargins(0, 0, 0, 0);
    evalLayout->setSpacing(8);
    evalLayout->addWidget(m_canvasJs, 1);
    evalLayout->addWidget(eval);
    evalLayout->addWidget(snapshot);
    evalLayout->addStretch(0);
    layout->addWidget(evalRow);

    m_canvasStatus = valueField(w, 0.78);
    layout->addWidget(m_canvasStatus);
    m_canvasEval = valueField(w, 0.78);
    layout->addWidget(m_canvasEval);
    m_snapshotRow = new QWidget(w);
    auto *snapLayout = new QHBoxLayout(m_snapshotRow);
    snapLayout->setContentsMargins(0, 0, 0, 0);
    snapLayout->setSpacing(8);
    m_snapshotPath = valueField(m_snapshotRow, 0.78);
    QPushButton *revealSnapshot = pushButton(u"Reveal"_s, m_snapshotRow);
    connect(revealSnapshot, &QPushButton::clicked, this, [this] {
        if (const auto &path = m_controller->canvasSnapshotPath())
            m_deps.reveal(*path);
    });
    snapLayout->addWidget(m_snapshotPath, 1);
    snapLayout->addWidget(revealSnapshot);
    layout->addWidget(m_snapshotRow);
    m_canvasError = label({}, w, 0.78);
    m_canvasError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_canvasError);
    return w;
}

QWidget *DebugSettings::buildExperimentsSection()
{
    auto *w = new QWidget;
    QGridLayout *grid = sectionGrid();
    w->setLayout(grid);
    grid->addWidget(gridLabel(u"Icon override"_s, w), 0, 0);
    m_iconOverride = new QComboBox(w);
    m_iconOverride->setAccessibleName(u"Icon override"_s);
    m_iconOverride->setMaximumWidth(280);
    for (IconOverrideSelection selection : IconOverrideSelections::allCases())
        m_iconOverride->addItem(IconOverrideSelections::label(selection), IconOverrideSelections::rawValue(selection));
    connect(m_iconOverride, &QComboBox::activated, this,
        [this](int index) { m_controller->setIconOverrideRaw(m_iconOverride->itemData(index).toString()); });
    grid->addWidget(row(w, { m_iconOverride }), 0, 1);
    grid->addWidget(gridLabel(u"Chat"_s, w), 1, 0);
    grid->addWidget(label(u"The chat uses the native implementation built with Qt Widgets."_s, w, 0.95, true), 1, 1);
    return w;
}

// ---- refresh ----

void DebugSettings::refreshGateway()
{
    if (!m_gatewayStatus)
        return;
    if (m_deps.gateway) {
        m_gatewayStatus->setText(m_deps.gateway->status().label());
        const QString log = m_deps.gateway->log();
        const QString shown = log.isEmpty() ? QString(QChar(0x2014)) : log;
        if (m_gatewayLog->toPlainText() != shown) {
            m_gatewayLog->setPlainText(shown);
            m_gatewayLog->verticalScrollBar()->setValue(m_gatewayLog->verticalScrollBar()->maximum());
        }
    }
    m_restartGateway->setVisible(m_deps.state && m_deps.state->connectionMode() == ConnectionMode::local);
}

void DebugSettings::refreshHealth()
{
    if (!m_healthDot)
        return;
    QColor colour = palette().color(QPalette::PlaceholderText);
    QString text = u"Health check pending"_s;
    if (m_deps.health) {
        const HealthState state = m_deps.health->state();
        switch (state.kind) {
        case HealthState::Kind::pending:
            break;
        case HealthState::Kind::ok:
            colour = QColor(0x22, 0xa5, 0x5e);
            break;
        case HealthState::Kind::notConfigured:
            colour = red(this);
            break;
        case HealthState::Kind::degraded:
            colour = QColor(0xf5, 0x9e, 0x0b);
            break;
        }
        text = m_deps.health->summaryLine();
    }
    m_healthDot->setPixmap(dot(colour, devicePixelRatioF()));
    m_healthText->setText(text);
}

void DebugSettings::refresh()
{
    if (!m_attachOnly)
        return;
    DebugSettingsController *c = m_controller;
    m_attachOnly->setChecked(c->launchAgentWriteDisabled());
    m_attachError->setText(c->launchAgentWriteError().value_or(QString()));
    m_attachError->setVisible(c->launchAgentWriteError().has_value());

    if (m_cliPath->property("missing").toBool()) {
        QPalette p = m_cliPath->palette();
        p.setColor(QPalette::Text, red(this));
        m_cliPath->setPalette(p);
    }

    const QString key = c->deepLinkKey();
    setValue(m_keyField, c->deepLinkKeyRevealed() ? key : DebugSettingsController::maskedKey(key));
    m_keyField->setToolTip(keyWarning);
    m_keyReveal->setText(c->deepLinkKeyRevealed() ? u"Hide"_s : u"Show"_s);

    m_portBusy->setVisible(c->portCheckInFlight());
    m_checkPorts->setEnabled(!c->portCheckInFlight());
    m_resetTunnel->setEnabled(!c->tunnelResetInFlight() && c->connectionMode() == ConnectionMode::remote);
    m_killStatus->setText(c->portKillStatus().value_or(QString()));
    m_killStatus->setVisible(c->portKillStatus().has_value());
    m_tunnelStatus->setText(c->tunnelResetStatus().value_or(QString()));
    m_tunnelStatus->setVisible(c->tunnelResetStatus().has_value());
    const bool showReports = !c->portReports().isEmpty() || c->portCheckInFlight();
    m_portHint->setText(u"Check which process owns "_s + QString::number(c->gatewayPort()) + u" and suggest fixes."_s);
    m_portHint->setVisible(!showReports);
    // Rebuilt only when the reports change, so that keyboard focus stays on a card's button.
    QString signature;
    for (const PortGuardian::PortReport &report : c->portReports()) {
        signature += QString::number(report.port) + u'|' + report.text;
        for (const PortGuardian::ReportListener &listener : report.listeners)
            signature
                += u'|' + QString::number(listener.pid) + (listener.expected ? u'+' : u'-') + listener.fullCommand;
        signature += u'\n';
    }
    if (signature != m_reportsSignature || isDark(this) != m_reportsDark) {
        m_reportsSignature = signature;
        m_reportsDark = isDark(this);
        rebuildReports();
    }

    if (!m_storeField->hasFocus() && m_storeField->text() != c->sessionStorePath())
        m_storeField->setText(c->sessionStorePath());
    if (const auto &error = c->sessionStoreSaveError()) {
        m_storeNote->setText(*error);
        QPalette p = m_storeNote->palette();
        p.setColor(QPalette::WindowText, red(this));
        m_storeNote->setPalette(p);
        m_storeNote->setForegroundRole(QPalette::WindowText);
    } else {
        m_storeNote->setText(u"Used by the CLI session loader; stored in %1."_s.arg(
            PathDisplaySupport::abbreviatingHome(VantrelPaths::configURL())));
        m_storeNote->setPalette(palette());
        m_storeNote->setForegroundRole(QPalette::PlaceholderText);
    }
    const QString catalogPath = c->modelCatalogPath();
    m_catalogPath->setText(catalogPath.isEmpty() ? u"(none chosen: the loader's own catalogs)"_s : catalogPath);
    m_reloadModels->setText(c->modelsLoading() ? u"Reloading…"_s : u"Reload models"_s);
    m_reloadModels->setEnabled(!c->modelsLoading());
    if (const auto &error = c->modelsError()) {
        m_catalogStatus->setText(*error);
        QPalette p = m_catalogStatus->palette();
        p.setColor(QPalette::WindowText, red(this));
        m_catalogStatus->setPalette(p);
        m_catalogStatus->setForegroundRole(QPalette::WindowText);
        m_catalogStatus->setVisible(true);
    } else {
        m_catalogStatus->setPalette(palette());
        m_catalogStatus->setForegroundRole(QPalette::PlaceholderText);
        m_catalogStatus->setText(
            c->modelsCount() ? u"Loaded "_s + QString::number(*c->modelsCount()) + u" models"_s : QString());
        m_catalogStatus->setVisible(c->modelsCount().has_value());
    }

    m_debugVoice->setEnabled(!c->debugSendInFlight());
    m_debugVoice->setText(c->debugSendInFlight() ? u"Sending debug voice…"_s : u"Send debug voice"_s);
    m_debugVoiceLine->setVisible(!c->debugSendInFlight());
    if (c->debugSendStatus()) {
        m_debugVoiceLine->setText(*c->debugSendStatus());
        m_debugVoiceLine->setPalette(palette());
        m_debugVoiceLine->setForegroundRole(QPalette::PlaceholderText);
    } else if (c->debugSendError()) {
        m_debugVoiceLine->setText(*c->debugSendError());
        QPalette p = m_debugVoiceLine->palette();
        p.setColor(QPalette::WindowText, red(this));
        m_debugVoiceLine->setPalette(p);
        m_debugVoiceLine->setForegroundRole(QPalette::WindowText);
    } else {
        m_debugVoiceLine->setText(
            u"Uses the Voice Wake path: forwards over SSH when configured,\notherwise runs locally via rpc."_s);
        m_debugVoiceLine->setPalette(palette());
        m_debugVoiceLine->setForegroundRole(QPalette::PlaceholderText);
    }

    setValue(m_canvasStatus, c->canvasStatus().value_or(QString()));
    m_canvasStatus->setVisible(c->canvasStatus().has_value());
    setValue(m_canvasEval, u"eval → "_s + c->canvasEvalResult().value_or(QString()));
    m_canvasEval->setVisible(c->canvasEvalResult().has_value());
    setValue(m_snapshotPath, u"snapshot → "_s + c->canvasSnapshotPath().value_or(QString()));
    m_snapshotRow->setVisible(c->canvasSnapshotPath().has_value());
    if (const auto &error = c->canvasError()) {
        m_canvasError->setText(*error);
        QPalette p = m_canvasError->palette();
        p.setColor(QPalette::WindowText, red(this));
        m_canvasError->setPalette(p);
        m_canvasError->setForegroundRole(QPalette::WindowText);
    } else {
        m_canvasError->setText(u"Tip: the session directory is returned by “Show panel”."_s);
        m_canvasError->setPalette(palette());
        m_canvasError->setForegroundRole(QPalette::PlaceholderText);
    }

    const int overrideIndex = m_iconOverride->findData(c->iconOverrideRaw());
    const QSignalBlocker block(m_iconOverride);
    m_iconOverride->setCurrentIndex(overrideIndex);
}

} // namespace vantrel
