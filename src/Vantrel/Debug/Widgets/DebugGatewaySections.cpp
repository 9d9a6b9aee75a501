#include "Vantrel/Debug/Widgets/DebugGatewaySections.h"

#include "Vantrel/Debug/DebugSettingsController.h"
#include "Vantrel/Debug/Widgets/DebugSettingsStyle.h"
#include "Vantrel/Gateway/GatewayProcessManager.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/Widgets/SettingsToggleRow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace DebugSettingsStyle;

namespace {

const QString keyWarning = u"The key lets vantrel:// links run the agent without asking. Share it only with "
                           "tools you trust."_s;

} // namespace

DebugGatewayServiceSection::DebugGatewayServiceSection(
    DebugSettingsController *controller, const DebugSettingsDependencies &dependencies)
    : DebugSettingsSection(controller, dependencies)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_attachOnly = new SettingsToggleRow(u"Attach only (skip systemd service install)"_s,
        u"When enabled, Vantrel won't install or manage ai.vantrel.gateway. It will only attach to an existing "
        "Gateway."_s,
        this);
    m_attachOnly->setChecked(m_controller->attachOnly().launchAgentWriteDisabled());
    connect(m_attachOnly, &SettingsToggleRow::toggled, this,
        [this](bool on) { m_controller->attachOnly().setLaunchAgentWriteDisabled(on); });
    layout->addWidget(m_attachOnly);
    m_attachError = label({}, this, 0.88);
    layout->addWidget(m_attachError);
}

void DebugGatewayServiceSection::refresh()
{
    m_attachOnly->setChecked(m_controller->attachOnly().launchAgentWriteDisabled());
    m_attachError->setText(m_controller->attachOnly().launchAgentWriteError().value_or(QString()));
    m_attachError->setVisible(m_controller->attachOnly().launchAgentWriteError().has_value());
}

void DebugGatewayServiceSection::applyTones()
{
    QPalette p = m_attachError->palette();
    p.setColor(QPalette::WindowText, red(this));
    m_attachError->setPalette(p);
}

DebugGatewaySection::DebugGatewaySection(
    DebugSettingsController *controller, const DebugSettingsDependencies &dependencies)
    : DebugSettingsSection(controller, dependencies)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    QGridLayout *grid = sectionGrid();
    grid->addWidget(gridLabel(u"Status"_s, this), 0, 0);
    m_gatewayStatus = label({}, this);
    m_gatewayStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_gatewayStatus, 0, 1);
    grid->addWidget(gridLabel(u"Key"_s, this), 1, 0);
    m_keyField = valueField(this, 0.78);
    m_keyField->setToolTip(keyWarning);
    m_keyReveal = pushButton(u"Show"_s, this);
    m_keyReveal->setToolTip(u"Shows the key in full."_s);
    connect(m_keyReveal, &QPushButton::clicked, this,
        [this] { m_controller->deepLink().setDeepLinkKeyRevealed(!m_controller->deepLink().deepLinkKeyRevealed()); });
    QPushButton *copy = pushButton(u"Copy"_s, this);
    copy->setToolTip(keyWarning);
    connect(copy, &QPushButton::clicked, this, [this] {
        if (!m_controller->deepLink().deepLinkKey().isEmpty())
            m_deps.copy(m_controller->deepLink().deepLinkKey());
    });
    QPushButton *copySample = pushButton(u"Copy sample URL"_s, this);
    copySample->setToolTip(keyWarning);
    connect(copySample, &QPushButton::clicked, this, [this] {
        if (!m_controller->deepLink().deepLinkKey().isEmpty())
            m_deps.copy(DebugDeepLinkKey::sampleDeepLink(m_controller->deepLink().deepLinkKey()));
    });
    auto *keyRow = new QWidget(this);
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
        this, 0.78, true));

    layout->addWidget(heading(u"Stdout / stderr"_s, this));
    m_gatewayLog = new QPlainTextEdit(this);
    m_gatewayLog->setReadOnly(true);
    // Read-only, yet its lines are selected and copied by keyboard as by mouse.
    m_gatewayLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_gatewayLog->setFont(mono(this, 0.85));
    m_gatewayLog->setFixedHeight(180);
    m_gatewayLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_gatewayLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(m_gatewayLog);
    m_restartGateway = pushButton(u"Restart Gateway"_s, this);
    connect(m_restartGateway, &QPushButton::clicked, this, [this] { m_deps.restartGateway(); });
    QPushButton *clearLog = pushButton(u"Clear log"_s, this);
    connect(clearLog, &QPushButton::clicked, this, [this] {
        if (m_deps.gateway)
            m_deps.gateway->clearLog();
    });
    layout->addWidget(row(this, { m_restartGateway, clearLog }));

    if (m_deps.gateway) {
        connect(m_deps.gateway, &GatewayProcessManager::statusChanged, this, &DebugGatewaySection::refreshGateway);
        connect(m_deps.gateway, &GatewayProcessManager::logChanged, this, &DebugGatewaySection::refreshGateway);
    }
    if (m_deps.state)
        connect(m_deps.state, &AppState::connectionModeChanged, this, &DebugGatewaySection::refreshGateway);
}

void DebugGatewaySection::refresh()
{
    const QString key = m_controller->deepLink().deepLinkKey();
    setValue(m_keyField, m_controller->deepLink().deepLinkKeyRevealed() ? key : DebugDeepLinkKey::maskedKey(key));
    m_keyField->setToolTip(keyWarning);
    m_keyReveal->setText(m_controller->deepLink().deepLinkKeyRevealed() ? u"Hide"_s : u"Show"_s);
}

void DebugGatewaySection::refreshGateway()
{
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

} // namespace vantrel
