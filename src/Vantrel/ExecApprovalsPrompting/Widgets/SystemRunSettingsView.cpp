#include "Vantrel/ExecApprovalsPrompting/Widgets/SystemRunSettingsView.h"

#include "Vantrel/ExecApprovalsPrompting/ExecApprovalsSettingsModel.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/FadedText.h"
#include "VantrelKit/Async/Detached.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

const QString defaultsMessage = QStringLiteral(
    "Defaults apply when an agent has no overrides. Ask controls prompt behavior; fallback is used when no companion "
    "UI is reachable.");
const QString agentMessage = QStringLiteral(
    "Security controls whether system.run can execute on this computer when paired as a node. Ask controls prompt "
    "behavior; fallback is used when no companion UI is reachable.");

QLabel *note(QWidget *parent, qreal alpha, qreal scale = 0.9)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    // Faded as far as 4.5:1 on the pane allows, in the palette of the window the pane is put in.
    FadedText::apply(label, alpha);
    return label;
}

// One allowlist entry: its pattern (committed on Return or focus loss), a remove button and
// its last use. Wildcard entries are shown read-only and marked.
QWidget *makeRow(ExecApprovalsSettingsModel *model, const ExecAllowlistEntry &entry, bool readOnly, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *line = new QHBoxLayout();
    line->setSpacing(8);
    auto *field = new QLineEdit(entry.pattern, row);
    field->setPlaceholderText(QStringLiteral("Pattern"));
    field->setAccessibleName(QStringLiteral("Pattern"));
    field->setReadOnly(readOnly);
    line->addWidget(field, 1);
    if (readOnly) {
        QLabel *mark = note(row, 0.65);
        mark->setText(QStringLiteral("All agents (*)"));
        mark->setWordWrap(false);
        line->addWidget(mark);
    } else {
        auto *remove = new QToolButton(row);
        remove->setIcon(
            QIcon::fromTheme(QStringLiteral("user-trash"), row->style()->standardIcon(QStyle::SP_TrashIcon)));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setAccessibleName(QStringLiteral("Remove ") + entry.pattern);
        remove->setAutoRaise(true);
        remove->setFocusPolicy(Qt::StrongFocus);
        line->addWidget(remove);
        const QUuid id = entry.id;
        QPointer<ExecApprovalsSettingsModel> guard(model);
        QObject::connect(remove, &QToolButton::clicked, model, [guard, id] {
            if (guard)
                guard->removeEntry(id);
        });
        QObject::connect(field, &QLineEdit::editingFinished, model, [guard, id, field] {
            if (!guard)
                return;
            const std::optional<ExecAllowlistEntry> current = guard->entry(id);
            if (!current || current->pattern == field->text())
                return;
            ExecAllowlistEntry edited = *current;
            edited.pattern = field->text();
            guard->updateEntry(edited, id);
        });
    }
    column->addLayout(line);
    auto addCaption = [&](const QString &text) {
        QLabel *caption = note(row, 0.65, 0.85);
        caption->setText(text);
        column->addWidget(caption);
    };
    if (entry.lastUsedAt)
        addCaption(QStringLiteral("Last used ")
            + ExecApprovalsSettingsModel::relativePhrase(*entry.lastUsedAt, QDateTime::currentMSecsSinceEpoch()));
    if (entry.lastUsedCommand && !entry.lastUsedCommand->isEmpty())
        addCaption(QStringLiteral("Last command: ") + *entry.lastUsedCommand);
    if (entry.lastResolvedPath && !entry.lastResolvedPath->isEmpty())
        addCaption(QStringLiteral("Resolved path: ") + *entry.lastResolvedPath);
    return row;
}

} // namespace

SystemRunSettingsView::SystemRunSettingsView(QWidget *parent)
    : SystemRunSettingsView(new ExecApprovalsSettingsModel(), parent)
{
}

SystemRunSettingsView::SystemRunSettingsView(ExecApprovalsSettingsModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    m_model->setParent(this);
    build();
    connect(m_model, &ExecApprovalsSettingsModel::agentsChanged, this, [this] { refreshAgents(); });
    connect(m_model, &ExecApprovalsSettingsModel::policyChanged, this, [this] {
        refreshPolicy();
        refreshAllowlist();
    });
    connect(m_model, &ExecApprovalsSettingsModel::entriesChanged, this, [this] { refreshAllowlist(); });
    connect(m_model, &ExecApprovalsSettingsModel::skillBinsChanged, this, [this] { refreshAllowlist(); });
    connect(m_model, &ExecApprovalsSettingsModel::validationMessageChanged, this, [this] { refreshAllowlist(); });
    refreshAgents();
    refreshPolicy();
    refreshAllowlist();
}

void SystemRunSettingsView::build()
{
    auto *root = new QVBoxLayout(this);
    root->setSpacing(8);

    auto *header = new QHBoxLayout();
    header->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Exec approvals"), this);
    title->setTextFormat(Qt::PlainText);
    header->addWidget(title);
    header->addStretch(1);
    m_agent = new QComboBox(this);
    m_agent->setAccessibleName(QStringLiteral("Agent"));
    m_agent->setFixedWidth(180);
    header->addWidget(m_agent);
    root->addLayout(header);

    m_tabs = new QTabBar(this);
    m_tabs->addTab(QStringLiteral("Access"));
    m_tabs->addTab(QStringLiteral("Allowlist"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setFixedWidth(320);
    m_tabs->setFocusPolicy(Qt::StrongFocus);
    root->addWidget(m_tabs, 0, Qt::AlignHCenter);

    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);

    // Access.
    auto *access = new QWidget(m_pages);
    auto *accessLayout = new QVBoxLayout(access);
    accessLayout->setContentsMargins(0, 0, 0, 0);
    accessLayout->setSpacing(8);
    m_security = new QComboBox(access);
    m_security->setAccessibleName(QStringLiteral("Security"));
    for (ExecSecurity value : ExecPolicyCodec::allSecurities)
        m_security->addItem(ExecPolicyCodec::title(value), int(value));
    m_ask = new QComboBox(access);
    m_ask->setAccessibleName(QStringLiteral("Ask"));
    for (ExecAsk value : ExecPolicyCodec::allAsks)
        m_ask->addItem(ExecPolicyCodec::title(value), int(value));
    m_fallback = new QComboBox(access);
    m_fallback->setAccessibleName(QStringLiteral("Fallback"));
    for (ExecSecurity value : ExecPolicyCodec::allSecurities)
        m_fallback->addItem(QStringLiteral("Fallback: ") + ExecPolicyCodec::title(value), int(value));
    for (QComboBox *box : { m_security, m_ask, m_fallback })
        accessLayout->addWidget(box, 0, Qt::AlignLeft);
    m_scopeMessage = note(access, 0.5);
    accessLayout->addWidget(m_scopeMessage);
    accessLayout->addStretch(1);
    m_pages->addWidget(access);

    // Allowlist.
    auto *allowlist = new QWidget(m_pages);
    auto *allowLayout = new QVBoxLayout(allowlist);
    allowLayout->setContentsMargins(0, 0, 0, 0);
    allowLayout->setSpacing(10);
    m_autoAllow = new QCheckBox(QStringLiteral("Auto-allow skill CLIs"), allowlist);
    allowLayout->addWidget(m_autoAllow);
    m_skillLine = note(allowlist, 0.65);
    allowLayout->addWidget(m_skillLine);
    m_defaultsMessage = note(allowlist, 0.65);
    m_defaultsMessage->setText(QStringLiteral("Allowlists are per-agent. Select an agent to edit its allowlist."));
    allowLayout->addWidget(m_defaultsMessage);

    m_agentSection = new QWidget(allowlist);
    auto *section = new QVBoxLayout(m_agentSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(10);
    auto *addRow = new QHBoxLayout();
    addRow->setSpacing(8);
    m_newPattern = new QLineEdit(m_agentSection);
    m_newPattern->setPlaceholderText(QStringLiteral("Add allowlist path pattern (case-insensitive globs)"));
    m_newPattern->setAccessibleName(QStringLiteral("New allowlist pattern"));
    m_add = new QPushButton(QStringLiteral("Add"), m_agentSection);
    m_add->setAutoDefault(false);
    addRow->addWidget(m_newPattern, 1);
    addRow->addWidget(m_add);
    section->addLayout(addRow);
    QLabel *hint = note(m_agentSection, 0.65);
    hint->setText(QStringLiteral("Path patterns only. Basename entries like \"echo\" are ignored."));
    section->addWidget(hint);
    m_validation = note(m_agentSection, 1.0);
    QPalette orange = m_validation->palette();
    orange.setColor(QPalette::WindowText, ReadableColors::onPalette(QColor(0xE6, 0x7E, 0x00), orange));
    m_validation->setPalette(orange);
    section->addWidget(m_validation);
    m_empty = note(m_agentSection, 0.65);
    m_empty->setText(QStringLiteral("No allowlisted commands yet."));
    section->addWidget(m_empty);
    m_rows = new QVBoxLayout();
    m_rows->setSpacing(8);
    section->addLayout(m_rows);
    allowLayout->addWidget(m_agentSection);
    allowLayout->addStretch(1);
    m_pages->addWidget(allowlist);

    connect(m_agent, &QComboBox::activated, this,
        [this](int index) { m_model->selectAgent(m_agent->itemData(index).toString()); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        if (m_shownOnce)
            runDetached(
                m_model->refreshSkillBins(false), QStringLiteral("Exec approvals: refresh the skills' programs"));
    });
    connect(m_security, &QComboBox::activated, this,
        [this](int index) { m_model->setSecurity(ExecSecurity(m_security->itemData(index).toInt())); });
    connect(m_ask, &QComboBox::activated, this,
        [this](int index) { m_model->setAsk(ExecAsk(m_ask->itemData(index).toInt())); });
    connect(m_fallback, &QComboBox::activated, this,
        [this](int index) { m_model->setAskFallback(ExecSecurity(m_fallback->itemData(index).toInt())); });
    connect(m_autoAllow, &QCheckBox::clicked, this, [this](bool checked) { m_model->setAutoAllowSkills(checked); });
    connect(m_newPattern, &QLineEdit::textChanged, this, [this] { refreshAddButton(); });
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (!m_model->addEntry(m_newPattern->text()))
            m_newPattern->clear();
    });
    refreshAddButton();
}

void SystemRunSettingsView::showTab(int index)
{
    m_tabs->setCurrentIndex(index);
}

void SystemRunSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_shownOnce = true;
    // Each showing: the agents, then the selected scope's settings, then the skill names.
    auto appear = [](QPointer<SystemRunSettingsView> self) -> QCoro::Task<void> {
        QPointer<ExecApprovalsSettingsModel> model(self ? self->m_model : nullptr);
        if (!model)
            co_return;
        co_await model->refreshAgents();
        if (!model)
            co_return;
        model->loadSettings(model->selectedAgentId());
        co_await model->refreshSkillBins(false);
    };
    runDetached(appear(QPointer<SystemRunSettingsView>(this)), QStringLiteral("Exec approvals: load on appearing"));
}

void SystemRunSettingsView::refreshAgents()
{
    m_updating = true;
    m_agent->clear();
    m_agent->addItem(QStringLiteral("Defaults"), ExecApprovalsSettingsModel::defaultsScope);
    for (const QString &id : m_model->agentIds())
        m_agent->addItem(id, id);
    m_agent->setCurrentIndex(std::max(0, m_agent->findData(m_model->selectedAgentId())));
    m_updating = false;
    refreshPolicy();
    refreshAllowlist();
}

void SystemRunSettingsView::refreshPolicy()
{
    m_security->setCurrentIndex(m_security->findData(int(m_model->security())));
    m_ask->setCurrentIndex(m_ask->findData(int(m_model->ask())));
    m_fallback->setCurrentIndex(m_fallback->findData(int(m_model->askFallback())));
    m_scopeMessage->setText(m_model->isDefaultsScope() ? defaultsMessage : agentMessage);
    m_autoAllow->setChecked(m_model->autoAllowSkills());
}

void SystemRunSettingsView::refreshAllowlist()
{
    const bool defaults = m_model->isDefaultsScope();
    m_autoAllow->setChecked(m_model->autoAllowSkills());
    const bool showSkills = m_model->autoAllowSkills() && !m_model->skillBins().isEmpty();
    m_skillLine->setVisible(showSkills);
    m_skillLine->setText(QStringLiteral("Skill CLIs: ") + m_model->skillBins().join(QStringLiteral(", ")));
    m_defaultsMessage->setVisible(defaults);
    m_agentSection->setVisible(!defaults);
    m_validation->setVisible(m_model->allowlistValidationMessage().has_value());
    m_validation->setText(m_model->allowlistValidationMessage().value_or(QString()));
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_empty->setVisible(m_model->entries().isEmpty() && m_model->wildcardEntries().isEmpty());
    for (const ExecAllowlistEntry &entry : m_model->entries())
        m_rows->addWidget(makeRow(m_model, entry, false, m_agentSection));
    for (const ExecAllowlistEntry &entry : m_model->wildcardEntries())
        m_rows->addWidget(makeRow(m_model, entry, true, m_agentSection));
}

void SystemRunSettingsView::refreshAddButton()
{
    const QString text = ExecApprovalHelpers::trimmed(m_newPattern->text());
    m_add->setEnabled(!text.isEmpty() && ExecApprovalHelpers::containsPathComponent(text));
}

} // namespace vantrel
