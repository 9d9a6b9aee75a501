#include "Vantrel/Debug/Widgets/DebugAppSections.h"

#include "Vantrel/Debug/DebugActions.h"
#include "Vantrel/Debug/Widgets/DebugSettingsStyle.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/Logging/AppLogSettings.h"
#include "Vantrel/Logging/DiagnosticsFileLog.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Async/Detached.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace DebugSettingsStyle;

DebugAppSection::DebugAppSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies)
    : DebugSettingsSection(controller, dependencies)
{
    QGridLayout *grid = sectionGrid();
    setLayout(grid);
    grid->addWidget(gridLabel(u"Health"_s, this), 0, 0);
    m_healthDot = new QLabel(this);
    m_healthText = label({}, this, 1.0, false, false);
    QWidget *health = row(this, { m_healthDot, m_healthText });
    grid->addWidget(health, 0, 1);

    grid->addWidget(gridLabel(u"CLI"_s, this), 1, 0);
    m_cliPath = valueField(this, 0.88);
    grid->addWidget(m_cliPath, 1, 1);

    grid->addWidget(gridLabel(u"PID"_s, this), 2, 0);
    QLabel *pid = label(QString::number(m_deps.pid), this);
    pid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(pid, 2, 1);

    grid->addWidget(gridLabel(u"Binary path"_s, this), 3, 0);
    QLineEdit *binary = valueField(this);
    setValue(binary, m_deps.binaryPath);
    grid->addWidget(binary, 3, 1);

    if (m_deps.cliPath && !m_deps.cliPath->isEmpty()) {
        setValue(m_cliPath, *m_deps.cliPath);
    } else {
        setValue(m_cliPath, u"missing"_s);
        m_cliPath->setProperty("missing", true);
    }
    if (m_deps.health)
        connect(m_deps.health, &HealthStore::changed, this, &DebugAppSection::refreshHealth);
}

void DebugAppSection::refresh()
{
    if (m_cliPath->property("missing").toBool()) {
        QPalette p = m_cliPath->palette();
        p.setColor(QPalette::Text, red(this));
        m_cliPath->setPalette(p);
    }
}

void DebugAppSection::refreshHealth()
{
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

DebugLogsSection::DebugLogsSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies)
    : DebugSettingsSection(controller, dependencies)
{
    QGridLayout *grid = sectionGrid();
    setLayout(grid);
    grid->addWidget(gridLabel(u"Gateway log"_s, this), 0, 0);
    QPushButton *open = pushButton(u"Open"_s, this);
    QLineEdit *logPath = valueField(this, 0.78);
    setValue(logPath, DebugActions::pinoLogPath());
    connect(open, &QPushButton::clicked, this, [this, logPath] {
        setValue(logPath, DebugActions::pinoLogPath());
        DebugActions::openLog(m_deps.reveal, m_deps.alert);
    });
    auto *logRow = new QWidget(this);
    auto *logLayout = new QHBoxLayout(logRow);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(8);
    logLayout->addWidget(open);
    logLayout->addWidget(logPath, 1);
    grid->addWidget(logRow, 0, 1);

    grid->addWidget(gridLabel(u"App logging"_s, this), 1, 0);
    auto *logging = new QWidget(this);
    auto *loggingLayout = new QVBoxLayout(logging);
    loggingLayout->setContentsMargins(0, 0, 0, 0);
    loggingLayout->setSpacing(8);
    auto *logLevel = new QComboBox(logging);
    logLevel->setAccessibleName(u"Verbosity"_s);
    logLevel->setToolTip(u"Controls the app log verbosity."_s);
    const std::pair<const char *, LogLevel> levels[] = { { "Trace", LogLevel::trace }, { "Debug", LogLevel::debug },
        { "Info", LogLevel::info }, { "Notice", LogLevel::notice }, { "Warning", LogLevel::warning },
        { "Error", LogLevel::error }, { "Critical", LogLevel::critical } };
    for (const auto &[title, level] : levels)
        logLevel->addItem(QString::fromLatin1(title), logLevelName(level));
    logLevel->setCurrentIndex(logLevel->findData(logLevelName(AppLogSettings::logLevel())));
    connect(logLevel, &QComboBox::activated, this, [logLevel](int index) {
        if (const auto level = logLevelFromName(logLevel->itemData(index).toString()))
            AppLogSettings::setLogLevel(*level);
    });
    loggingLayout->addWidget(row(logging, { logLevel }));
    auto *fileLog = new QCheckBox(u"Write rolling diagnostics log (JSONL)"_s, logging);
    fileLog->setToolTip(u"Writes a rotating, local-only log under "_s + DiagnosticsFileLog::logDirectoryURL()
        + u". Enable only while actively debugging."_s);
    fileLog->setChecked(UserDefaults::standard()->boolValue(AppLogSettings::fileLogEnabledKey));
    connect(fileLog, &QCheckBox::toggled, this,
        [](bool on) { UserDefaults::standard()->setBool(AppLogSettings::fileLogEnabledKey, on); });
    loggingLayout->addWidget(fileLog);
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
}

} // namespace vantrel
