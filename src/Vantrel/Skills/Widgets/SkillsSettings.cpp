#include "Vantrel/Skills/Widgets/SkillsSettings.h"

#include "Vantrel/Sessions/Widgets/SystemTints.h"
#include "Vantrel/Skills/Widgets/EnvEditorDialog.h"
#include "Vantrel/Skills/Widgets/SkillRow.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "VantrelKit/Async/Detached.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel {

namespace {

QFont footnote(QFont font)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.88);
    return font;
}

void tint(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

SkillsSettings::SkillsSettings(Dependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(dependencies))
    , m_model(m_deps.model ? m_deps.model : new SkillsSettingsModel(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    // Header.
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Skills"), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    titles->addWidget(title);
    auto *subtitle
        = new QLabel(QStringLiteral("Skills are enabled when requirements are met (binaries, env, config)."), this);
    subtitle->setFont(footnote(subtitle->font()));
    subtitle->setWordWrap(true);
    tint(subtitle, SystemTints::secondary(palette()));
    subtitle->setObjectName(QStringLiteral("skillsSubtitle"));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    m_refresh = new SettingsRefreshButton(this);
    m_refresh->button()->setToolTip(QStringLiteral("Refresh"));
    connect(m_refresh, &SettingsRefreshButton::triggered, this,
        [this] { runDetached(m_model->refresh(), QStringLiteral("Skills: refresh")); });
    header->addWidget(m_refresh, 0, Qt::AlignVCenter);
    m_filterBox = new QComboBox(this);
    m_filterBox->setAccessibleName(QStringLiteral("Filter"));
    for (SkillsFilter filter : allSkillsFilters)
        m_filterBox->addItem(filterLabel(filter), rawValue(filter));
    m_filterBox->setFixedWidth(160);
    connect(m_filterBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(std::size(allSkillsFilters)))
            setFilter(allSkillsFilters[index]);
    });
    header->addWidget(m_filterBox, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // Status banner.
    m_banner = new QLabel(this);
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setWordWrap(true);
    m_banner->setFont(footnote(m_banner->font()));
    m_banner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_banner);

    // The list, or the text that there is none yet.
    m_stack = new QStackedWidget(this);
    auto *emptyPage = new QWidget(m_stack);
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel(QStringLiteral("No skills reported yet."), emptyPage);
    tint(m_empty, SystemTints::secondary(palette()));
    emptyLayout->addWidget(m_empty);
    emptyLayout->addStretch(1);
    m_stack->addWidget(emptyPage);

    m_scroll = new QScrollArea(m_stack);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::StyledPanel);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(m_scroll);
    list->setBackgroundRole(QPalette::Base);
    list->setAutoFillBackground(true);
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->setContentsMargins(10, 6, 10, 6);
    m_rowsLayout->setSpacing(2);
    m_noMatch = new QLabel(QStringLiteral("No skills match this filter."), list);
    tint(m_noMatch, SystemTints::secondary(palette()));
    m_rowsLayout->addWidget(m_noMatch);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(list);
    m_stack->addWidget(m_scroll);
    column->addWidget(m_stack, 1);

    if (m_deps.state)
        connect(m_deps.state, &AppState::connectionModeChanged, this, &SkillsSettings::update);
    connect(m_model, &SkillsSettingsModel::changed, this, &SkillsSettings::update);
    update();
}

ConnectionMode SkillsSettings::connectionMode() const
{
    return m_deps.state ? m_deps.state->connectionMode() : ConnectionMode::unconfigured;
}

void SkillsSettings::setFilter(SkillsFilter filter)
{
    m_filter = filter;
    for (int i = 0; i < int(std::size(allSkillsFilters)); ++i) {
        if (allSkillsFilters[i] == filter)
            m_filterBox->setCurrentIndex(i);
    }
    update();
}

QList<SkillRow *> SkillsSettings::visibleRows() const
{
    QList<SkillRow *> rows;
    for (SkillRow *row : m_rows) {
        if (!row->isHidden())
            rows.append(row);
    }
    return rows;
}

void SkillsSettings::updateBanner()
{
    const QPalette pal = palette();
    if (const auto &error = m_model->error()) {
        m_banner->setText(*error);
        tint(m_banner, SystemTints::text(SystemTints::Name::orange, pal));
        m_banner->show();
    } else if (const auto &status = m_model->statusMessage()) {
        m_banner->setText(*status);
        tint(m_banner, SystemTints::secondary(pal));
        m_banner->show();
    } else {
        m_banner->clear();
        m_banner->hide();
    }
}

void SkillsSettings::update()
{
    m_refresh->setLoading(m_model->isLoading());
    updateBanner();
    if (m_model->skills().isEmpty()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    const QList<SkillStatus> shown = filteredSkills(m_model->skills(), m_filter);
    const ConnectionMode mode = connectionMode();
    QWidget *list = m_scroll->widget();
    while (m_rows.size() < shown.size()) {
        auto *row = new SkillRow(list);
        // The row's current record is read when the user acts, so a reused row acts on the
        // skill it shows.
        connect(row, &SkillRow::toggleEnabledRequested, this, [this, row](bool enabled) {
            runDetached(m_model->setEnabled(row->skill().skillKey, enabled), QStringLiteral("Skills: switch a skill"));
        });
        connect(row, &SkillRow::installRequested, this,
            [this, row](const SkillInstallOption &option, InstallTarget target) {
                runDetached(m_model->install(row->skill(), option, target), QStringLiteral("Skills: install a skill"));
            });
        connect(row, &SkillRow::setEnvRequested, this, [this, row](const QString &key, bool primary) {
            openEnvEditor(EnvEditorState { row->skill().skillKey, row->skill().name, key, primary });
        });
        connect(row, &SkillRow::homepageRequested, this, [this](const QUrl &url) {
            if (m_deps.openUrl)
                m_deps.openUrl(url);
            else
                QDesktopServices::openUrl(url);
        });
        m_rowsLayout->insertWidget(m_rows.size(), row);
        m_rows.append(row);
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        SkillRow *row = m_rows.at(i);
        if (i < shown.size()) {
            const SkillStatus &skill = shown.at(i);
            row->setSkill(skill, m_model->isBusy(skill.skillKey), mode);
            row->show();
        } else {
            row->hide();
        }
    }
    m_noMatch->setVisible(shown.isEmpty());
}

void SkillsSettings::openEnvEditor(const EnvEditorState &state)
{
    // Asking for another key replaces the open editor, whose value starts empty again.
    if (m_editor)
        m_editor->reject();
    auto *dialog = new EnvEditorDialog(state, this);
    connect(dialog, &EnvEditorDialog::saved, this, [this, state](const QString &value) {
        runDetached(m_model->updateEnv(state.skillKey, state.envKey, value, state.isPrimary),
            QStringLiteral("Skills: update an environment value"));
    });
    m_editor = dialog;
    dialog->open();
}

void SkillsSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_deps.refreshOnShow)
        runDetached(m_model->refresh(), QStringLiteral("Skills: refresh"));
}

void SkillsSettings::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateBanner();
}

} // namespace vantrel
