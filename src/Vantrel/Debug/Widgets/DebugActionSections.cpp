#include "Vantrel/Debug/Widgets/DebugActionSections.h"

#include "Vantrel/Debug/DebugSettingsController.h"
#include "Vantrel/Debug/Widgets/DebugSettingsStyle.h"
#include "VantrelKit/Async/Detached.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace vantrel {

using namespace Qt::StringLiterals;
using namespace DebugSettingsStyle;

DebugQuickActionsSection::DebugQuickActionsSection(
    DebugSettingsController *controller, const DebugSettingsDependencies &dependencies)
    : DebugSettingsSection(controller, dependencies)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QPushButton *notify = pushButton(u"Send Test Notification"_s, this);
    connect(notify, &QPushButton::clicked, this, [this] { m_deps.sendTestNotification(); });
    QPushButton *events = pushButton(u"Open Agent Events"_s, this, true);
    connect(events, &QPushButton::clicked, this, [this] { m_deps.openAgentEvents(); });
    layout->addWidget(row(this, { notify, events }));

    auto *voice = new QWidget(this);
    auto *voiceLayout = new QVBoxLayout(voice);
    voiceLayout->setContentsMargins(0, 0, 0, 0);
    voiceLayout->setSpacing(4);
    m_debugVoice = pushButton(u"Send debug voice"_s, voice, true);
    connect(m_debugVoice, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->voice().sendVoiceDebug(), QStringLiteral("Debug: send voice debug")); });
    voiceLayout->addWidget(row(voice, { m_debugVoice }));
    m_debugVoiceLine = label({}, voice, 0.88, true);
    m_debugVoiceLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    voiceLayout->addWidget(m_debugVoiceLine);
    layout->addWidget(voice);

    auto *restart = new QWidget(this);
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

    QPushButton *restartApp = pushButton(u"Restart app"_s, this);
    connect(restartApp, &QPushButton::clicked, this, [this] { m_deps.restartApp(); });
    QPushButton *onboarding = pushButton(u"Restart onboarding"_s, this);
    connect(onboarding, &QPushButton::clicked, this, [this] { m_deps.restartOnboarding(); });
    QPushButton *reveal = pushButton(u"Reveal app in file manager"_s, this);
    connect(reveal, &QPushButton::clicked, this, [this] { m_deps.reveal(m_deps.binaryPath); });
    layout->addWidget(row(this, { restartApp, onboarding, reveal }));
}

void DebugQuickActionsSection::refresh()
{
    DebugSettingsController *c = m_controller;
    m_debugVoice->setEnabled(!c->voice().debugSendInFlight());
    m_debugVoice->setText(c->voice().debugSendInFlight() ? u"Sending debug voice…"_s : u"Send debug voice"_s);
    m_debugVoiceLine->setVisible(!c->voice().debugSendInFlight());
    if (c->voice().debugSendStatus()) {
        m_debugVoiceLine->setText(*c->voice().debugSendStatus());
        setErrorTone(m_debugVoiceLine, this, false);
    } else if (c->voice().debugSendError()) {
        m_debugVoiceLine->setText(*c->voice().debugSendError());
        setErrorTone(m_debugVoiceLine, this, true);
    } else {
        m_debugVoiceLine->setText(
            u"Uses the Voice Wake path: forwards over SSH when configured,\notherwise runs locally via rpc."_s);
        setErrorTone(m_debugVoiceLine, this, false);
    }
}

DebugCanvasSection::DebugCanvasSection(
    DebugSettingsController *controller, const DebugSettingsDependencies &dependencies)
    : DebugSettingsSection(controller, dependencies)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(label(u"Enable/disable Canvas in General settings."_s, this, 0.88, true));

    auto *canvasKey = new QLineEdit(this);
    canvasKey->setPlaceholderText(u"Session"_s);
    canvasKey->setFont(mono(this, 0.88));
    canvasKey->setFixedWidth(160);
    canvasKey->setText(m_controller->canvas().canvasSessionKey());
    connect(canvasKey, &QLineEdit::textEdited, this,
        [this](const QString &t) { m_controller->canvas().setCanvasSessionKey(t); });
    QPushButton *show = pushButton(u"Show panel"_s, this, true);
    connect(show, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->canvas().canvasPresent(), QStringLiteral("Debug: canvas present")); });
    QPushButton *hide = pushButton(u"Hide panel"_s, this);
    connect(hide, &QPushButton::clicked, this, [this] { m_controller->canvas().canvasHide(); });
    QPushButton *sample = pushButton(u"Write sample page"_s, this);
    connect(sample, &QPushButton::clicked, this, [this] {
        runDetached(m_controller->canvas().canvasWriteSamplePage(), QStringLiteral("Debug: canvas write sample page"));
    });
    layout->addWidget(row(this, { canvasKey, show, hide, sample }));

    auto *canvasJs = new QLineEdit(this);
    canvasJs->setPlaceholderText(u"Eval JS"_s);
    canvasJs->setFont(mono(this, 0.88));
    canvasJs->setMaximumWidth(520);
    canvasJs->setText(m_controller->canvas().canvasEvalJS());
    connect(canvasJs, &QLineEdit::textEdited, this,
        [this](const QString &t) { m_controller->canvas().setCanvasEvalJS(t); });
    QPushButton *eval = pushButton(u"Eval"_s, this);
    connect(eval, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->canvas().canvasEval(), QStringLiteral("Debug: canvas eval")); });
    QPushButton *snapshot = pushButton(u"Snapshot"_s, this);
    connect(snapshot, &QPushButton::clicked, this,
        [this] { runDetached(m_controller->canvas().canvasSnapshot(), QStringLiteral("Debug: canvas snapshot")); });
    auto *evalRow = new QWidget(this);
    auto *evalLayout = new QHBoxLayout(evalRow);
    evalLayout->setContentsMargins(0, 0, 0, 0);
    evalLayout->setSpacing(8);
    evalLayout->addWidget(canvasJs, 1);
    evalLayout->addWidget(eval);
    evalLayout->addWidget(snapshot);
    evalLayout->addStretch(0);
    layout->addWidget(evalRow);

    m_canvasStatus = valueField(this, 0.78);
    layout->addWidget(m_canvasStatus);
    m_canvasEval = valueField(this, 0.78);
    layout->addWidget(m_canvasEval);
    m_snapshotRow = new QWidget(this);
    auto *snapLayout = new QHBoxLayout(m_snapshotRow);
    snapLayout->setContentsMargins(0, 0, 0, 0);
    snapLayout->setSpacing(8);
    m_snapshotPath = valueField(m_snapshotRow, 0.78);
    QPushButton *revealSnapshot = pushButton(u"Reveal"_s, m_snapshotRow);
    connect(revealSnapshot, &QPushButton::clicked, this, [this] {
        if (const auto &path = m_controller->canvas().canvasSnapshotPath())
            m_deps.reveal(*path);
    });
    snapLayout->addWidget(m_snapshotPath, 1);
    snapLayout->addWidget(revealSnapshot);
    layout->addWidget(m_snapshotRow);
    m_canvasError = label({}, this, 0.78);
    m_canvasError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_canvasError);
}

void DebugCanvasSection::refresh()
{
    DebugSettingsController *c = m_controller;
    setValue(m_canvasStatus, c->canvas().canvasStatus().value_or(QString()));
    m_canvasStatus->setVisible(c->canvas().canvasStatus().has_value());
    setValue(m_canvasEval, u"eval → "_s + c->canvas().canvasEvalResult().value_or(QString()));
    m_canvasEval->setVisible(c->canvas().canvasEvalResult().has_value());
    setValue(m_snapshotPath, u"snapshot → "_s + c->canvas().canvasSnapshotPath().value_or(QString()));
    m_snapshotRow->setVisible(c->canvas().canvasSnapshotPath().has_value());
    if (const auto &error = c->canvas().canvasError()) {
        m_canvasError->setText(*error);
        setErrorTone(m_canvasError, this, true);
    } else {
        m_canvasError->setText(u"Tip: the session directory is returned by “Show panel”."_s);
        setErrorTone(m_canvasError, this, false);
    }
}

DebugExperimentsSection::DebugExperimentsSection(
    DebugSettingsController *controller, const DebugSettingsDependencies &dependencies)
    : DebugSettingsSection(controller, dependencies)
{
    QGridLayout *grid = sectionGrid();
    setLayout(grid);
    grid->addWidget(gridLabel(u"Icon override"_s, this), 0, 0);
    m_iconOverride = new QComboBox(this);
    m_iconOverride->setAccessibleName(u"Icon override"_s);
    m_iconOverride->setMaximumWidth(280);
    for (IconOverrideSelection selection : IconOverrideSelections::allCases())
        m_iconOverride->addItem(IconOverrideSelections::label(selection), IconOverrideSelections::rawValue(selection));
    connect(m_iconOverride, &QComboBox::activated, this, [this](int index) {
        m_controller->iconOverride().setIconOverrideRaw(m_iconOverride->itemData(index).toString());
    });
    grid->addWidget(row(this, { m_iconOverride }), 0, 1);
    grid->addWidget(gridLabel(u"Chat"_s, this), 1, 0);
    grid->addWidget(label(u"The chat uses the native implementation built with Qt Widgets."_s, this, 0.95, true), 1, 1);
}

void DebugExperimentsSection::refresh()
{
    const int overrideIndex = m_iconOverride->findData(m_controller->iconOverride().iconOverrideRaw());
    const QSignalBlocker block(m_iconOverride);
    m_iconOverride->setCurrentIndex(overrideIndex);
}

} // namespace vantrel
