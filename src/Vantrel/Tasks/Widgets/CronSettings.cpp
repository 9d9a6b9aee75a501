#include "Vantrel/Tasks/Widgets/CronSettings.h"

#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/ColorAlpha.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "Vantrel/Support/Widgets/ShownToUser.h"
#include "Vantrel/Tasks/CronJobsStore.h"
#include "Vantrel/Tasks/CronTaskRules.h"
#include "Vantrel/Tasks/Widgets/CronJobEditor.h"
#include "Vantrel/Tasks/Widgets/CronTaskColors.h"
#include "Vantrel/Tasks/Widgets/TasksGlyphs.h"
#include "VantrelKit/Async/Detached.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// A colour for a style sheet, with its alpha.
QString settingsCssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace

namespace {

QLabel *settingsPlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QFont settingsScaled(QFont font, double factor, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// The orange warning box above the list.
class SchedulerBanner : public QWidget
{
public:
    explicit SchedulerBanner(QWidget *parent)
        : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        auto *icon = new QLabel(this);
        icon->setPixmap(
            TasksGlyphs::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 14, CronTaskColors::orange()));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *title = settingsPlainLabel(QStringLiteral("Tasks are paused"), this);
        title->setFont(settingsScaled(font(), 0.95, QFont::DemiBold));
        setLabelColor(title, VantrelTheme::textPrimary());
        auto *text = settingsPlainLabel(
            QStringLiteral("Your scheduled reminders won\u2019t fire until the task scheduler is re-enabled."), this);
        text->setWordWrap(true);
        text->setFont(settingsScaled(font(), 0.85));
        setLabelColor(text, VantrelTheme::textSecondary());
        column->addWidget(title);
        column->addWidget(text);
        row->addLayout(column, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, withAlpha(CronTaskColors::orange(), 0.08));
    }
};

} // namespace

CronSettings::CronSettings(CronJobsStore *store, ChannelsStore *channels, Dependencies dependencies, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_channels(channels)
    , m_deps(std::move(dependencies))
{
    Q_ASSERT(m_store);
    if (!m_deps.nowMs)
        m_deps.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    setObjectName(QStringLiteral("tasksTab"));
    setPalette(VantrelTheme::palette());

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = settingsPlainLabel(QStringLiteral("Tasks"), this);
    title->setFont(settingsScaled(font(), 1.5, QFont::Bold));
    setLabelColor(title, VantrelTheme::textPrimary());
    auto *subtitle = settingsPlainLabel(QStringLiteral("Your reminders and scheduled tasks from Vantrel."), this);
    subtitle->setFont(settingsScaled(font(), 0.95));
    setLabelColor(subtitle, VantrelTheme::textSecondary());
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    const QString buttonStyle
        = QStringLiteral(
            "QToolButton { border: 1px solid %1; border-radius: 6px; background: %2; color: %3; padding: 4px 8px; }"
            "QToolButton:hover { background: %4; }"
            "QToolButton:focus { border-color: %5; }"
            "QToolButton:disabled { color: %6; }")
              .arg(settingsCssColor(VantrelTheme::borderPrimary()), VantrelTheme::bgTertiary().name(),
                  VantrelTheme::textPrimary().name(), VantrelTheme::bgElevated().lighter(140).name(),
                  VantrelTheme::accent().name(), VantrelTheme::textMuted().name());
    m_newTask = new QToolButton(this);
    m_newTask->setText(QStringLiteral("New task"));
    m_newTask->setIcon(TasksGlyphs::icon(QStringLiteral("plus"), 13, VantrelTheme::textPrimary()));
    m_newTask->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_newTask->setToolTip(QStringLiteral("Create a scheduled task"));
    m_newTask->setCursor(Qt::PointingHandCursor);
    m_newTask->setStyleSheet(buttonStyle);
    m_refresh = new QToolButton(this);
    m_refresh->setIcon(TasksGlyphs::icon(QStringLiteral("arrow.clockwise"), 13, VantrelTheme::textPrimary()));
    m_refresh->setToolTip(QStringLiteral("Refresh tasks"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh tasks"));
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setStyleSheet(buttonStyle);
    header->addWidget(m_newTask, 0, Qt::AlignVCenter);
    header->addSpacing(6);
    header->addWidget(m_refresh, 0, Qt::AlignVCenter);
    root->addLayout(header);
    connect(m_refresh, &QToolButton::clicked, this, &CronSettings::refresh);
    connect(m_newTask, &QToolButton::clicked, this, [this] { showEditor(std::nullopt); });

    // Scheduler banner.
    auto *bannerHolder = new QWidget(this);
    auto *bannerLayout = new QVBoxLayout(bannerHolder);
    bannerLayout->setContentsMargins(20, 0, 20, 8);
    m_banner = new SchedulerBanner(bannerHolder);
    bannerLayout->addWidget(m_banner);
    root->addWidget(bannerHolder);
    m_banner = bannerHolder;

    // Content: the error row, then one of three states.
    auto *content = new QVBoxLayout;
    content->setContentsMargins(20, 8, 20, 0);
    content->setSpacing(0);
    m_errorRow = new QWidget(this);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 4);
    errorLayout->setSpacing(8);
    auto *errorIcon = new QLabel(m_errorRow);
    errorIcon->setPixmap(TasksGlyphs::pixmap(QStringLiteral("exclamationmark.circle.fill"), 13, CronTaskColors::red()));
    m_errorText = settingsPlainLabel(QString(), m_errorRow);
    m_errorText->setWordWrap(true);
    m_errorText->setFont(settingsScaled(font(), 0.9));
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setLabelColor(m_errorText, CronTaskColors::red());
    errorLayout->addWidget(errorIcon, 0, Qt::AlignTop);
    errorLayout->addWidget(m_errorText, 1);
    content->addWidget(m_errorRow);

    m_states = new QStackedWidget(this);
    // Empty state.
    m_empty = new QWidget(m_states);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(0, 80, 0, 0);
    emptyLayout->setSpacing(14);
    auto *bell = new QLabel(m_empty);
    bell->setPixmap(TasksGlyphs::pixmap(QStringLiteral("bell"), 36, withAlpha(VantrelTheme::textMuted(), 0.5)));
    bell->setAlignment(Qt::AlignCenter);
    auto *emptyTitle = settingsPlainLabel(QStringLiteral("No tasks yet"), m_empty);
    emptyTitle->setFont(settingsScaled(font(), 1.1, QFont::DemiBold));
    emptyTitle->setAlignment(Qt::AlignCenter);
    setLabelColor(emptyTitle, VantrelTheme::textSecondary());
    auto *emptyText = settingsPlainLabel(
        QStringLiteral("Ask Vantrel to remind you of something\nand it will show up here."), m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setFont(settingsScaled(font(), 0.95));
    setLabelColor(emptyText, VantrelTheme::textMuted());
    emptyLayout->addWidget(bell);
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    m_states->addWidget(m_empty);
    // Loading state.
    m_loading = new QWidget(m_states);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->setContentsMargins(0, 60, 0, 0);
    loadingLayout->setSpacing(12);
    auto *spinner = new BusySpinner(16, m_loading);
    auto *loadingText = settingsPlainLabel(QStringLiteral("Loading tasks\u2026"), m_loading);
    loadingText->setFont(settingsScaled(font(), 0.9));
    loadingText->setAlignment(Qt::AlignCenter);
    setLabelColor(loadingText, VantrelTheme::textSecondary());
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(loadingText);
    loadingLayout->addStretch(1);
    m_states->addWidget(m_loading);
    // Task list: the cards are the rows of a list, painted by the delegate.
    m_rows = new CronTaskListModel(this);
    m_list = new QListView(m_states);
    m_list->setObjectName(QStringLiteral("tasksList"));
    m_list->setAccessibleName(QStringLiteral("Tasks"));
    m_list->setModel(m_rows);
    m_delegate = new CronTaskCardDelegate(*m_rows, m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are laid out again when the width changes (titles wrap).
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(true);
    m_list->setMouseTracking(true);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_states->addWidget(m_list);
    connect(m_delegate, &CronTaskCardDelegate::activated, this, &CronSettings::activate);
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_list->indexAt(pos);
        if (index.isValid())
            popUpMenu(index.row(), m_list->viewport()->mapToGlobal(pos));
    });
    // A row whose title or lines changed may change height: the list lays it out again.
    connect(m_rows, &CronTaskListModel::dataChanged, this,
        [this](const QModelIndex &first, const QModelIndex &, const QList<int> &roles) {
            if (roles.contains(CronTaskListModel::LayoutRole))
                m_delegate->invalidate(first);
        });
    content->addWidget(m_states, 1);
    root->addLayout(content, 1);

    connect(m_store, &CronJobsStore::jobsChanged, this, &CronSettings::rebuild);
    connect(m_store, &CronJobsStore::isLoadingJobsChanged, this, &CronSettings::rebuild);
    connect(m_store, &CronJobsStore::schedulerEnabledChanged, this, &CronSettings::updateBanner);
    connect(m_store, &CronJobsStore::lastErrorChanged, this, &CronSettings::updateError);
    // A selected task's run history follows the selection (the tab never selects one itself).
    connect(m_store, &CronJobsStore::selectedJobIdChanged, this, [this] {
        if (const auto id = m_store->selectedJobId())
            runDetached(m_store->refreshRuns(*id, 200), QStringLiteral("Tasks: load a task's runs"));
    });
    // "Fires in 5m" ages: the labels are redone every 30 s while shown.
    auto *clock = new QTimer(this);
    clock->setInterval(30000);
    connect(clock, &QTimer::timeout, this, [this] { m_rows->refreshTimes(m_deps.nowMs(), m_deps.locale); });
    auto *shown = new ShownToUser(this);
    shown->drive(clock);
    // Back in front of the user, the ages are brought up to date at once.
    connect(shown, &ShownToUser::shownChanged, this, [this](bool nowShown) {
        if (nowShown)
            m_rows->refreshTimes(m_deps.nowMs(), m_deps.locale);
    });

    rebuild();
    updateBanner();
    updateError();
}

CronSettings::~CronSettings()
{
    *m_alive = false;
    if (m_shown && m_store) {
        m_store->stop();
        if (m_channels)
            m_channels->stop();
    }
}

// ---- on screen ----

void CronSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (m_store)
        m_store->start();
    if (m_channels)
        m_channels->start();
}

void CronSettings::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!m_shown || event->spontaneous())
        return;
    m_shown = false;
    if (m_store)
        m_store->stop();
    if (m_channels)
        m_channels->stop();
}

void CronSettings::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), VantrelTheme::bgPrimary());
}

// ---- state ----

CronSettings::Content CronSettings::content() const
{
    switch (CronTaskRules::contentState(m_store->jobs(), m_store->isLoadingJobs())) {
    case CronTaskRules::ContentState::loading:
        return Content::loading;
    case CronTaskRules::ContentState::list:
        return Content::list;
    case CronTaskRules::ContentState::empty:
        break;
    }
    return Content::empty;
}

bool CronSettings::showsSchedulerBanner() const
{
    return m_banner->isVisibleTo(this);
}

std::optional<QString> CronSettings::errorRowText() const
{
    if (!m_errorRow->isVisibleTo(this))
        return std::nullopt;
    return m_errorText->text();
}

const CronTaskRow *CronSettings::row(const QString &jobId) const
{
    const int at = m_rows->rowOf(jobId);
    return at < 0 ? nullptr : &m_rows->rows()[at];
}

QRect CronSettings::partRect(const QString &jobId, CronTaskCardDelegate::Part part) const
{
    const int at = m_rows->rowOf(jobId);
    if (at < 0)
        return {};
    const QRect rect = m_list->visualRect(m_rows->index(at));
    return CronTaskCardDelegate::partRect(m_rows->rows()[at], rect, m_list->font(), part);
}

std::optional<CronJob> CronSettings::currentJob() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || current.row() >= m_rows->rows().size())
        return std::nullopt;
    return m_rows->rows()[current.row()].job;
}

void CronSettings::rebuild()
{
    m_refresh->setEnabled(!m_store->isLoadingJobs());
    switch (content()) {
    case Content::loading:
        m_states->setCurrentWidget(m_loading);
        break;
    case Content::list:
        m_states->setCurrentWidget(m_list);
        break;
    case Content::empty:
        m_states->setCurrentWidget(m_empty);
        break;
    }
    m_rows->setJobs(CronTaskRules::visibleJobs(m_store->jobs()), m_deps.nowMs(), m_deps.locale);
}

void CronSettings::updateBanner()
{
    m_banner->setVisible(m_store->schedulerEnabled() == std::optional<bool>(false));
}

void CronSettings::updateError()
{
    const auto &error = m_store->lastError();
    m_errorRow->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));
}

// ---- actions ----

void CronSettings::refresh()
{
    runDetached(m_store->refreshJobs(), QStringLiteral("Tasks: refresh"));
}

void CronSettings::runNow(const CronJob &job)
{
    const auto alive = m_alive;
    CronJobsStore *store = m_store;
    auto running = [](CronJobsStore *s, QString id, std::shared_ptr<bool> guard) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await s->connection()->cronRun(id, true);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && *guard)
            s->setLastError(GatewayErrors::describe(failure));
    };
    runDetached(running(store, job.id, alive), QStringLiteral("Tasks: run a task now"));
}

void CronSettings::pause(const CronJob &job)
{
    runDetached(m_store->setJobEnabled(job.id, false), QStringLiteral("Tasks: pause a task"));
}

void CronSettings::openConversation(const QString &sessionKey)
{
    if (m_deps.openConversation)
        m_deps.openConversation(sessionKey);
}

QMenu *CronSettings::makeMenu(const CronJob &job, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setPalette(VantrelTheme::palette());
    menu->addAction(QStringLiteral("Run now"), this, [this, job] { runNow(job); });
    if (const auto key = CronTaskRules::conversationKey(job))
        menu->addAction(QStringLiteral("View conversation"), this, [this, key = *key] { openConversation(key); });
    menu->addAction(QStringLiteral("Edit\u2026"), this, [this, job] { showEditor(job); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Pause"), this, [this, job] { pause(job); });
    menu->addSeparator();
    QAction *remove = menu->addAction(TasksGlyphs::icon(QStringLiteral("trash"), 14, VantrelTheme::danger()),
        QStringLiteral("Delete\u2026"), this, [this, job] { askToDelete(job); });
    remove->setObjectName(QStringLiteral("deleteAction"));
    return menu;
}

void CronSettings::popUpMenu(int row, const QPoint &globalPos)
{
    if (row < 0 || row >= m_rows->rows().size())
        return;
    m_list->setCurrentIndex(m_rows->index(row));
    QMenu *menu = makeMenu(m_rows->rows()[row].job, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void CronSettings::activate(int row, CronTaskCardDelegate::Part part)
{
    if (row < 0 || row >= m_rows->rows().size())
        return;
    const CronJob job = m_rows->rows()[row].job;
    switch (part) {
    case CronTaskCardDelegate::Part::remove:
        askToDelete(job);
        break;
    case CronTaskCardDelegate::Part::retry:
        runNow(job);
        break;
    case CronTaskCardDelegate::Part::card:
        break;
    }
}

bool CronSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_list->currentIndex();
        if (!current.isValid() || key->modifiers() & ~Qt::KeypadModifier)
            return QWidget::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: {
            const QRect rect = m_list->visualRect(current);
            popUpMenu(current.row(), m_list->viewport()->mapToGlobal(QPoint(rect.left() + 24, rect.center().y())));
            return true;
        }
        case Qt::Key_Delete:
            if (const auto job = currentJob())
                askToDelete(*job);
            return true;
        default:
            break;
        }
    }
    // The bin and the retry hint are buttons: the pointing hand over them.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = m_list->indexAt(pos);
        bool button = false;
        if (index.isValid() && index.row() < m_rows->rows().size())
            button = CronTaskCardDelegate::partAt(
                         m_rows->rows()[index.row()], m_list->visualRect(index), m_list->font(), pos)
                != CronTaskCardDelegate::Part::card;
        if (button)
            m_list->viewport()->setCursor(Qt::PointingHandCursor);
        else
            m_list->viewport()->unsetCursor();
    }
    return QWidget::eventFilter(watched, event);
}

void CronSettings::askToDelete(const CronJob &job)
{
    if (m_deleteBox)
        return;
    m_confirmDelete = job;
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Delete this task?"));
    box->setText(QStringLiteral("Delete this task?"));
    box->setInformativeText(job.displayName());
    box->setTextFormat(Qt::PlainText);
    box->setPalette(VantrelTheme::palette());
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("deleteButton"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        const bool confirmed = box->clickedButton() == remove;
        const std::optional<CronJob> job = m_confirmDelete;
        m_confirmDelete.reset();
        if (confirmed && job)
            runDetached(m_store->removeJob(job->id), QStringLiteral("Tasks: delete a task"));
    });
    m_deleteBox = box;
    box->open();
}

void CronSettings::showEditor(const std::optional<CronJob> &job)
{
    if (m_editor)
        return;
    m_editingJob = job;
    m_isSaving = false;
    auto *editor = new CronJobEditor(job, m_channels, QDateTime::fromMSecsSinceEpoch(m_deps.nowMs()), this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::WindowModal);
    connect(editor, &CronJobEditor::cancelRequested, this, [this] {
        m_editingJob.reset();
        closeEditor();
    });
    connect(editor, &CronJobEditor::saveRequested, this, [this](const protocol::AnyCodable::Object &payload) {
        runDetached(save(payload), QStringLiteral("Tasks: save a task"));
    });
    m_editor = editor;
    editor->open();
}

void CronSettings::closeEditor()
{
    if (CronJobEditor *editor = m_editor) {
        m_editor = nullptr;
        editor->done(QDialog::Rejected);
    }
}

QCoro::Task<void> CronSettings::save(protocol::AnyCodable::Object payload)
{
    if (m_isSaving)
        co_return;
    m_isSaving = true;
    const auto alive = m_alive;
    QPointer<CronJobEditor> editor = m_editor;
    if (editor) {
        editor->setSaving(true);
        editor->setError(std::nullopt);
    }
    const std::optional<QString> id
        = m_editingJob ? std::optional<QString>(m_editingJob->id) : std::optional<QString>();
    CronJobsStore *store = m_store;
    std::exception_ptr failure;
    try {
        co_await store->upsertJob(id, std::move(payload));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    m_isSaving = false;
    if (editor)
        editor->setSaving(false);
    if (failure) {
        if (editor)
            editor->setError(GatewayErrors::describe(failure));
        co_return;
    }
    m_editingJob.reset();
    closeEditor();
}

} // namespace vantrel
