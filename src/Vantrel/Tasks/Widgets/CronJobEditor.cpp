#include "Vantrel/Tasks/Widgets/CronJobEditor.h"

#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "Vantrel/Tasks/Widgets/CronTaskColors.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

// The task sheet's segmented controls in the main window's colours.
SegmentedPicker::Colors pickerColors()
{
    return { VantrelTheme::borderPrimary(), VantrelTheme::bgTertiary(), VantrelTheme::textSecondary(),
        VantrelTheme::accentFill(), QColor(Qt::white), VantrelTheme::accent().lighter(130) };
}

} // namespace

using Form = CronJobEditorForm;

// ---- the sheet ----

namespace {

QLabel *editorLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

QFont editorFont(QFont font, double factor, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// A text area of 3 to 7 lines that grows with its text.
QPlainTextEdit *growingTextArea(const QString &placeholder, QWidget *parent)
{
    auto *area = new QPlainTextEdit(parent);
    area->setPlaceholderText(placeholder);
    // Qt gives a reader a line edit's placeholder, not a text area's.
    area->setAccessibleDescription(placeholder);
    area->setTabChangesFocus(true);
    const int line = area->fontMetrics().lineSpacing();
    const int chrome = 2 * int(area->document()->documentMargin()) + 2 * area->frameWidth() + 4;
    area->setMinimumHeight(3 * line + chrome);
    area->setMaximumHeight(7 * line + chrome);
    const auto grow = [area, line, chrome] {
        int lines = 0;
        for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next())
            lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
        area->setFixedHeight(qBound(3, lines, 7) * line + chrome);
    };
    QObject::connect(area, &QPlainTextEdit::textChanged, area, grow);
    grow();
    return area;
}

QGridLayout *formGrid(QWidget *owner)
{
    auto *grid = new QGridLayout(owner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    grid->setColumnMinimumWidth(0, CronJobEditor::labelColumnWidth);
    grid->setColumnStretch(1, 1);
    return grid;
}

} // namespace

CronJobEditor::CronJobEditor(std::optional<CronJob> job, ChannelsStore *channels, const QDateTime &now, QWidget *parent)
    : QDialog(parent)
    , m_form(std::move(job), now)
    , m_channels(channels)
{
    setModal(true);
    setWindowTitle(m_form.job() ? QStringLiteral("Edit task") : QStringLiteral("New task"));
    setPalette(VantrelTheme::palette());
    setAutoFillBackground(true);
    // Shorter on a screen without room for 640 px and a title bar: the form scrolls above the
    // buttons.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() - 3 * fontMetrics().height() : 640;
    setMinimumSize(720, std::clamp(room, 320, 640));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    root->setSpacing(16);

    auto *header = new QVBoxLayout;
    header->setSpacing(6);
    m_title = editorLabel(windowTitle(), this);
    m_title->setFont(editorFont(font(), 1.25, QFont::DemiBold));
    setColor(m_title, QPalette::WindowText, VantrelTheme::textPrimary());
    auto *subtitle = editorLabel(QStringLiteral("Create a schedule that wakes Vantrel via the Gateway. Use an isolated "
                                                "session for agent turns so your main chat stays clean."),
        this);
    subtitle->setWordWrap(true);
    setColor(subtitle, QPalette::WindowText, VantrelTheme::textSecondary());
    header->addWidget(m_title);
    header->addWidget(subtitle);
    root->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form follows the editor's width; it scrolls up and down only.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 2, 8, 2);
    stack->setSpacing(14);
    stack->addWidget(buildBasics());
    stack->addWidget(buildSchedule());
    stack->addWidget(buildPayload());
    stack->addStretch(1);
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    m_errorLabel = editorLabel(QString(), this);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(editorFont(font(), 0.9));
    setColor(m_errorLabel, QPalette::WindowText, CronTaskColors::red());
    m_errorLabel->hide();
    root->addWidget(m_errorLabel);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    m_save->setMinimumWidth(88);
    auto *saveLayout = new QHBoxLayout(m_save);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    m_saveSpinner = new BusySpinner(14, m_save);
    saveLayout->addWidget(m_saveSpinner, 0, Qt::AlignCenter);
    m_saveSpinner->hide();
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    root->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] { Q_EMIT cancelRequested(); });
    connect(m_save, &QPushButton::clicked, this, &CronJobEditor::save);

    // Filling the form from the task runs none of the change reactions.
    m_form.hydrateFromJob();
    rebuildChannelPicker();
    syncFromForm();
    if (m_channels)
        connect(m_channels, &ChannelsStore::snapshotChanged, this, &CronJobEditor::rebuildChannelPicker);
}

QLabel *CronJobEditor::gridLabel(const QString &text, QWidget *parent)
{
    auto *label = editorLabel(text, parent);
    label->setFixedWidth(labelColumnWidth);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setColor(label, QPalette::WindowText, VantrelTheme::textSecondary());
    return label;
}

void CronJobEditor::addHelpRow(QGridLayout *grid, int row, const QString &text, QWidget *parent)
{
    auto *help = editorLabel(text, parent);
    help->setWordWrap(true);
    help->setFont(editorFont(font(), 0.85));
    setColor(help, QPalette::WindowText, VantrelTheme::textSecondary());
    grid->addWidget(help, row, 1);
}

QWidget *CronJobEditor::buildBasics()
{
    auto *box = new QGroupBox(QStringLiteral("Basics"));
    auto *grid = formGrid(new QWidget(box));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(grid->parentWidget());
    QWidget *host = grid->parentWidget();

    m_name = new QLineEdit(host);
    m_name->setPlaceholderText(QStringLiteral("Required (e.g. \u201cDaily summary\u201d)"));
    m_description = new QLineEdit(host);
    m_description->setPlaceholderText(QStringLiteral("Optional notes"));
    m_agentId = new QLineEdit(host);
    m_agentId->setPlaceholderText(QStringLiteral("Optional (default agent)"));
    m_enabled = new QCheckBox(host);
    m_enabled->setAccessibleName(QStringLiteral("Enabled"));
    m_sessionTarget = new SegmentedPicker(pickerColors(), host);
    m_sessionTarget->setOptions({ { QStringLiteral("main"), QStringLiteral("main") },
        { QStringLiteral("isolated"), QStringLiteral("isolated") },
        { QStringLiteral("current"), QStringLiteral("current") } });
    m_wakeMode = new SegmentedPicker(pickerColors(), host);
    m_wakeMode->setOptions({ { QStringLiteral("now"), QStringLiteral("now") },
        { QStringLiteral("next-heartbeat"), QStringLiteral("next-heartbeat") } });

    int row = 0;
    const auto addRow = [&](const QString &label, QWidget *control) {
        grid->addWidget(gridLabel(label, host), row, 0);
        grid->addWidget(control, row, 1);
        ++row;
    };
    addRow(QStringLiteral("Name"), m_name);
    addRow(QStringLiteral("Description"), m_description);
    addRow(QStringLiteral("Agent ID"), m_agentId);
    addRow(QStringLiteral("Enabled"), m_enabled);
    addRow(QStringLiteral("Session target"), m_sessionTarget);
    addRow(QStringLiteral("Wake mode"), m_wakeMode);
    addHelpRow(grid, row,
        QStringLiteral("Main jobs post a system event into the current main session. Current and "
                       "isolated-style jobs run agent turns and can announce results to a channel."),
        host);

    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { m_form.name = text; });
    connect(m_description, &QLineEdit::textEdited, this, [this](const QString &text) { m_form.description = text; });
    connect(m_agentId, &QLineEdit::textEdited, this, [this](const QString &text) { m_form.agentId = text; });
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_form.enabled = on; });
    connect(m_sessionTarget, &SegmentedPicker::picked, this, [this](const QString &id) {
        if (const auto target = protocol::enumFromRaw<CronSessionTarget>(id))
            m_form.changeSessionTarget(*target);
        syncFromForm();
    });
    connect(m_wakeMode, &SegmentedPicker::picked, this, [this](const QString &id) {
        if (const auto mode = protocol::enumFromRaw<CronWakeMode>(id))
            m_form.wakeMode = *mode;
    });
    return box;
}

QWidget *CronJobEditor::buildSchedule()
{
    auto *box = new QGroupBox(QStringLiteral("Schedule"));
    auto *host = new QWidget(box);
    auto *grid = formGrid(host);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(host);

    m_scheduleKind = new SegmentedPicker(pickerColors(), host);
    m_scheduleKind->setOptions({ { QStringLiteral("at"), QStringLiteral("at") },
        { QStringLiteral("every"), QStringLiteral("every") }, { QStringLiteral("cron"), QStringLiteral("cron") } });
    grid->addWidget(gridLabel(QStringLiteral("Kind"), host), 0, 0);
    grid->addWidget(m_scheduleKind, 0, 1);
    addHelpRow(grid, 1,
        QStringLiteral("\u201cAt\u201d runs once, \u201cEvery\u201d repeats with a duration, \u201cCron\u201d uses a "
                       "5-field Unix expression."),
        host);

    m_at = new QDateTimeEdit(host);
    m_at->setCalendarPopup(true);
    m_at->setDisplayFormat(QStringLiteral("yyyy-MM-dd  HH:mm"));
    m_deleteAfterRun = new QCheckBox(QStringLiteral("Delete after successful run"), host);
    QLabel *atLabel = gridLabel(QStringLiteral("At"), host);
    QLabel *deleteLabel = gridLabel(QStringLiteral("Auto-delete"), host);
    auto *atHolder = new QWidget(host);
    auto *atLayout = new QHBoxLayout(atHolder);
    atLayout->setContentsMargins(0, 0, 0, 0);
    atLayout->addWidget(m_at);
    atLayout->addStretch(1);
    grid->addWidget(atLabel, 2, 0);
    grid->addWidget(atHolder, 2, 1);
    grid->addWidget(deleteLabel, 3, 0);
    grid->addWidget(m_deleteAfterRun, 3, 1);
    m_atRow = { atLabel, atHolder, deleteLabel, m_deleteAfterRun };

    m_every = new QLineEdit(host);
    m_every->setPlaceholderText(QStringLiteral("10m, 1h, 1d"));
    QLabel *everyLabel = gridLabel(QStringLiteral("Every"), host);
    grid->addWidget(everyLabel, 4, 0);
    grid->addWidget(m_every, 4, 1);
    m_everyRow = { everyLabel, m_every };

    m_cronExpr = new QLineEdit(host);
    m_cronExpr->setPlaceholderText(QStringLiteral("e.g. 0 9 * * 3"));
    m_cronTz = new QLineEdit(host);
    m_cronTz->setPlaceholderText(QStringLiteral("Optional (e.g. America/Los_Angeles)"));
    QLabel *exprLabel = gridLabel(QStringLiteral("Expression"), host);
    QLabel *tzLabel = gridLabel(QStringLiteral("Timezone"), host);
    grid->addWidget(exprLabel, 5, 0);
    grid->addWidget(m_cronExpr, 5, 1);
    grid->addWidget(tzLabel, 6, 0);
    grid->addWidget(m_cronTz, 6, 1);
    m_cronRow = { exprLabel, m_cronExpr, tzLabel, m_cronTz };

    connect(m_scheduleKind, &SegmentedPicker::picked, this, [this](const QString &id) {
        if (const auto kind = Form::scheduleKindFromRaw(id))
            m_form.scheduleKind = *kind;
        updateVisibility();
    });
    connect(m_at, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &when) { m_form.changeAtDate(when); });
    connect(m_deleteAfterRun, &QCheckBox::toggled, this, [this](bool on) { m_form.deleteAfterRun = on; });
    connect(m_every, &QLineEdit::textEdited, this, [this](const QString &text) { m_form.everyText = text; });
    connect(m_cronExpr, &QLineEdit::textEdited, this, [this](const QString &text) { m_form.cronExpr = text; });
    connect(m_cronTz, &QLineEdit::textEdited, this, [this](const QString &text) { m_form.cronTz = text; });
    return box;
}

QWidget *CronJobEditor::buildPayload()
{
    auto *box = new QGroupBox(QStringLiteral("Payload"));
    auto *column = new QVBoxLayout(box);
    column->setSpacing(10);

    m_isolatedNote = editorLabel(
        QStringLiteral("Isolated jobs always run an agent turn. Announce sends a short summary to a channel."), box);
    m_isolatedNote->setWordWrap(true);
    m_isolatedNote->setFont(editorFont(font(), 0.85));
    setColor(m_isolatedNote, QPalette::WindowText, VantrelTheme::textSecondary());
    column->addWidget(m_isolatedNote);

    m_mainKindGrid = new QWidget(box);
    auto *grid = formGrid(m_mainKindGrid);
    m_payloadKind = new SegmentedPicker(pickerColors(), m_mainKindGrid);
    m_payloadKind->setOptions({ { QStringLiteral("systemEvent"), QStringLiteral("systemEvent") },
        { QStringLiteral("agentTurn"), QStringLiteral("agentTurn") } });
    grid->addWidget(gridLabel(QStringLiteral("Kind"), m_mainKindGrid), 0, 0);
    grid->addWidget(m_payloadKind, 0, 1);
    addHelpRow(grid, 1,
        QStringLiteral("System events are injected into the current main session. Agent turns require an isolated "
                       "session target."),
        m_mainKindGrid);
    column->addWidget(m_mainKindGrid);

    m_systemEvent = growingTextArea(QStringLiteral("System event text"), box);
    column->addWidget(m_systemEvent);
    m_agentTurnEditor = buildAgentTurnEditor();
    m_agentTurnEditor->setParent(box);
    column->addWidget(m_agentTurnEditor);

    connect(m_payloadKind, &SegmentedPicker::picked, this, [this](const QString &id) {
        if (const auto kind = Form::payloadKindFromRaw(id))
            m_form.changePayloadKind(*kind);
        syncFromForm();
    });
    connect(m_systemEvent, &QPlainTextEdit::textChanged, this, [this] {
        if (!signalsBlocked())
            m_form.systemEventText = m_systemEvent->toPlainText();
    });
    return box;
}

QWidget *CronJobEditor::buildAgentTurnEditor()
{
    auto *editor = new QWidget;
    auto *column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *first = new QWidget(editor);
    auto *grid = formGrid(first);
    m_agentMessage = growingTextArea(QStringLiteral("What should Vantrel do?"), first);
    m_thinking = new QLineEdit(first);
    m_thinking->setPlaceholderText(QStringLiteral("Optional (e.g. low)"));
    m_timeout = new QLineEdit(first);
    m_timeout->setPlaceholderText(QStringLiteral("Seconds (optional)"));
    m_timeout->setFixedWidth(180);
    m_delivery = new SegmentedPicker(pickerColors(), first);
    m_delivery->setOptions({ { QStringLiteral("announce"), QStringLiteral("Announce summary") },
        { QStringLiteral("none"), QStringLiteral("None") } });
    grid->addWidget(gridLabel(QStringLiteral("Message"), first), 0, 0, Qt::AlignTop);
    grid->addWidget(m_agentMessage, 0, 1);
    grid->addWidget(gridLabel(QStringLiteral("Thinking"), first), 1, 0);
    grid->addWidget(m_thinking, 1, 1);
    grid->addWidget(gridLabel(QStringLiteral("Timeout"), first), 2, 0);
    grid->addWidget(m_timeout, 2, 1, Qt::AlignLeft);
    grid->addWidget(gridLabel(QStringLiteral("Delivery"), first), 3, 0);
    grid->addWidget(m_delivery, 3, 1);
    column->addWidget(first);

    m_deliveryTarget = new QWidget(editor);
    auto *second = formGrid(m_deliveryTarget);
    m_channel = new SegmentedPicker(pickerColors(), m_deliveryTarget);
    // One option per channel set up on the gateway: more than a row may hold on a laptop screen.
    m_channel->setWraps(true);
    m_to = new QLineEdit(m_deliveryTarget);
    m_to->setPlaceholderText(QStringLiteral("Optional override (phone number / chat id / Discord channel)"));
    m_bestEffort = new QCheckBox(QStringLiteral("Do not fail the job if announce fails"), m_deliveryTarget);
    second->addWidget(gridLabel(QStringLiteral("Channel"), m_deliveryTarget), 0, 0);
    second->addWidget(m_channel, 0, 1);
    second->addWidget(gridLabel(QStringLiteral("To"), m_deliveryTarget), 1, 0);
    second->addWidget(m_to, 1, 1);
    second->addWidget(gridLabel(QStringLiteral("Best-effort"), m_deliveryTarget), 2, 0);
    second->addWidget(m_bestEffort, 2, 1);
    column->addWidget(m_deliveryTarget);

    connect(m_agentMessage, &QPlainTextEdit::textChanged, this, [this] {
        if (!signalsBlocked())
            m_form.agentMessage = m_agentMessage->toPlainText();
    });
    connect(m_thinking, &QLineEdit::textEdited, this, [this](const QString &text) { m_form.thinking = text; });
    connect(m_timeout, &QLineEdit::textEdited, this, [this](const QString &text) { m_form.timeoutSeconds = text; });
    connect(m_delivery, &SegmentedPicker::picked, this, [this](const QString &id) {
        if (const auto choice = Form::deliveryChoiceFromRaw(id))
            m_form.deliveryMode = *choice;
        m_form.markDeliveryChanged();
        updateVisibility();
    });
    connect(m_channel, &SegmentedPicker::picked, this, [this](const QString &id) {
        m_form.channel = id;
        m_form.markDeliveryChanged();
    });
    connect(m_to, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_form.to = text;
        m_form.markDeliveryChanged();
    });
    connect(m_bestEffort, &QCheckBox::clicked, this, [this](bool on) {
        m_form.bestEffortDeliver = on;
        m_form.markDeliveryChanged();
    });
    return editor;
}

QStringList CronJobEditor::channelOptions() const
{
    return m_form.channelOptions(m_channels ? m_channels->orderedChannelIds() : QStringList());
}

void CronJobEditor::rebuildChannelPicker()
{
    QList<SegmentedPicker::Option> options;
    for (const QString &id : channelOptions()) {
        const QString text = id == QLatin1String("last") || !m_channels ? id : m_channels->resolveChannelLabel(id);
        options.append({ id, text });
    }
    m_channel->setOptions(options);
    m_channel->setCurrent(m_form.channel.trimmed().isEmpty() ? QStringLiteral("last") : m_form.channel.trimmed());
}

void CronJobEditor::syncFromForm()
{
    const QSignalBlocker blockSelf(this);
    const auto setLine = [](QLineEdit *edit, const QString &text) {
        if (edit->text() != text)
            edit->setText(text);
    };
    const auto setArea = [](QPlainTextEdit *area, const QString &text) {
        if (area->toPlainText() != text) {
            const QSignalBlocker block(area);
            area->setPlainText(text);
        }
    };
    setLine(m_name, m_form.name);
    setLine(m_description, m_form.description);
    setLine(m_agentId, m_form.agentId);
    {
        const QSignalBlocker b1(m_enabled), b2(m_deleteAfterRun), b3(m_at), b4(m_bestEffort);
        m_enabled->setChecked(m_form.enabled);
        m_deleteAfterRun->setChecked(m_form.deleteAfterRun);
        m_at->setDateTime(m_form.atDate.toLocalTime());
        m_bestEffort->setChecked(m_form.bestEffortDeliver);
    }
    m_sessionTarget->setCurrent(protocol::rawValue(m_form.sessionTarget));
    m_wakeMode->setCurrent(protocol::rawValue(m_form.wakeMode));
    m_scheduleKind->setCurrent(Form::rawValue(m_form.scheduleKind));
    setLine(m_every, m_form.everyText);
    setLine(m_cronExpr, m_form.cronExpr);
    setLine(m_cronTz, m_form.cronTz);
    m_payloadKind->setCurrent(Form::rawValue(m_form.payloadKind));
    setArea(m_systemEvent, m_form.systemEventText);
    setArea(m_agentMessage, m_form.agentMessage);
    setLine(m_thinking, m_form.thinking);
    setLine(m_timeout, m_form.timeoutSeconds);
    m_delivery->setCurrent(Form::rawValue(m_form.deliveryMode));
    m_channel->setCurrent(m_form.channel.trimmed());
    setLine(m_to, m_form.to);
    updateVisibility();
}

bool CronJobEditor::showsPayloadKindPicker() const
{
    return m_form.effectiveSessionTargetRaw() == QLatin1String("main");
}

bool CronJobEditor::showsAgentTurnEditor() const
{
    return !showsPayloadKindPicker() || m_form.payloadKind == Form::PayloadKind::agentTurn;
}

bool CronJobEditor::showsDeliveryTarget() const
{
    return showsAgentTurnEditor() && m_form.deliveryMode == Form::DeliveryChoice::announce;
}

void CronJobEditor::updateVisibility()
{
    const auto show = [](const QList<QWidget *> &widgets, bool visible) {
        for (QWidget *w : widgets)
            w->setVisible(visible);
    };
    show(m_atRow, m_form.scheduleKind == Form::ScheduleKind::at);
    show(m_everyRow, m_form.scheduleKind == Form::ScheduleKind::every);
    show(m_cronRow, m_form.scheduleKind == Form::ScheduleKind::cron);
    const bool main = showsPayloadKindPicker();
    m_isolatedNote->setVisible(!main);
    m_mainKindGrid->setVisible(main);
    m_systemEvent->setVisible(main && m_form.payloadKind == Form::PayloadKind::systemEvent);
    m_agentTurnEditor->setVisible(showsAgentTurnEditor());
    m_deliveryTarget->setVisible(m_form.deliveryMode == Form::DeliveryChoice::announce);
}

void CronJobEditor::setSaving(bool saving)
{
    m_isSaving = saving;
    m_save->setEnabled(!saving);
    m_save->setText(saving ? QString() : QStringLiteral("Save"));
    m_saveSpinner->setVisible(saving);
}

void CronJobEditor::setError(const std::optional<QString> &error)
{
    m_error = error;
    const bool shows = error && !error->isEmpty();
    m_errorLabel->setText(shows ? *error : QString());
    m_errorLabel->setVisible(shows);
}

QString CronJobEditor::titleText() const
{
    return m_title->text();
}

void CronJobEditor::save()
{
    if (m_isSaving)
        return;
    setError(std::nullopt);
    const auto result = m_form.buildPayload();
    if (!result.payload) {
        setError(result.error);
        return;
    }
    Q_EMIT saveRequested(*result.payload);
}

void CronJobEditor::reject()
{
    // The presenter closes the sheet.
    Q_EMIT cancelRequested();
}

} // namespace vantrel
