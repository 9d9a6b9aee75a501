#include "Vantrel/Debug/Widgets/DebugPortsSection.h"

#include "Vantrel/Debug/DebugSettingsController.h"
#include "Vantrel/Debug/Widgets/DebugSettingsStyle.h"
#include "Vantrel/Support/ReadableColors.h"
#include "VantrelKit/Async/Detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace DebugSettingsStyle;

DebugPortsSection::DebugPortsSection(DebugSettingsController *controller, const DebugSettingsDependencies &dependencies)
    : DebugSettingsSection(controller, dependencies)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *title = heading(u"Port diagnostics"_s, this);
    m_portBusy = new QProgressBar(this);
    m_portBusy->setRange(0, 0);
    m_portBusy->setTextVisible(false);
    m_portBusy->setFixedSize(60, 8);
    m_checkPorts = pushButton(u"Check gateway ports"_s, this, true);
    connect(m_checkPorts, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->ports().runPortCheck(), QStringLiteral("Debug: run port check")); });
    m_resetTunnel = pushButton(u"Reset SSH tunnel"_s, this);
    connect(m_resetTunnel, &QPushButton::clicked, this, [this] {
        runDetached(m_controller->ports().resetGatewayTunnel(), QStringLiteral("Debug: reset gateway tunnel"));
    });
    auto *header = new QWidget(this);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(title);
    headerLayout->addWidget(m_portBusy);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_checkPorts);
    headerLayout->addWidget(m_resetTunnel);
    layout->addWidget(header);
    m_killStatus = label({}, this, 0.82, true);
    m_killStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_killStatus);
    m_tunnelStatus = label({}, this, 0.82, true);
    m_tunnelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_tunnelStatus);
    m_portHint = label({}, this, 0.82, true);
    layout->addWidget(m_portHint);
    m_reports = new QVBoxLayout;
    m_reports->setContentsMargins(0, 0, 0, 0);
    m_reports->setSpacing(8);
    layout->addLayout(m_reports);

    connect(&m_controller->ports(), &DebugPortTools::killConfirmationRequested, this,
        [this](const PortGuardian::ReportListener &listener) {
            runDetached(askKill(listener.pid, listener.command), QStringLiteral("Debug: confirm kill"));
        });
}

void DebugPortsSection::refresh()
{
    DebugSettingsController *c = m_controller;
    m_portBusy->setVisible(c->ports().portCheckInFlight());
    m_checkPorts->setEnabled(!c->ports().portCheckInFlight());
    m_resetTunnel->setEnabled(
        !c->ports().tunnelResetInFlight() && c->ports().connectionMode() == ConnectionMode::remote);
    m_killStatus->setText(c->ports().portKillStatus().value_or(QString()));
    m_killStatus->setVisible(c->ports().portKillStatus().has_value());
    m_tunnelStatus->setText(c->ports().tunnelResetStatus().value_or(QString()));
    m_tunnelStatus->setVisible(c->ports().tunnelResetStatus().has_value());
    const bool showReports = !c->ports().portReports().isEmpty() || c->ports().portCheckInFlight();
    m_portHint->setText(
        u"Check which process owns "_s + QString::number(c->ports().gatewayPort()) + u" and suggest fixes."_s);
    m_portHint->setVisible(!showReports);
    // Rebuilt only when the reports change, so that keyboard focus stays on a card's button.
    QString signature;
    for (const PortGuardian::PortReport &report : c->ports().portReports()) {
        signature += QString::number(report.port) + u'|' + report.text;
        for (const PortGuardian::ReportListener &listener : report.listeners)
            signature
                += u'|' + QString::number(listener.pid) + (listener.expected ? u'+' : u'-') + listener.fullCommand;
        signature += u'\n';
    }
    if (signature != m_reportsSignature || ReadableColors::isDark(palette()) != m_reportsDark) {
        m_reportsSignature = signature;
        m_reportsDark = ReadableColors::isDark(palette());
        rebuildReports();
    }
}

void DebugPortsSection::rebuildReports()
{
    while (QLayoutItem *item = m_reports->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget *parent = m_reports->parentWidget();
    const QColor unexpected = red(this);
    for (const PortGuardian::PortReport &report : m_controller->ports().portReports()) {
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
            connect(kill, &QPushButton::clicked, this, [this, pid] {
                runDetached(m_controller->ports().requestKill(pid), QStringLiteral("Debug: request kill"));
            });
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

QCoro::Task<void> DebugPortsSection::askKill(qint32 pid, QString command)
{
    QPointer<DebugPortsSection> self(this);
    const QString title = u"Kill "_s + command + u" ("_s + QString::number(pid) + u")?"_s;
    const bool accepted
        = co_await m_deps.confirmKill(title, u"This process looks expected for the current mode. Kill anyway?"_s);
    if (!self)
        co_return;
    const std::optional<PortGuardian::ReportListener> &pending = m_controller->ports().pendingKill();
    if (!pending || pending->pid != pid)
        co_return;
    if (accepted)
        co_await m_controller->ports().confirmPendingKill();
    else
        m_controller->ports().cancelPendingKill();
}

} // namespace vantrel
