#include "Vantrel/TasksTab/Widgets/CronSettings.h"

#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "Vantrel/TasksTab/CronJobsStore.h"
#include "Vantrel/TasksTab/CronTaskRules.h"
#include "Vantrel/TasksTab/Widgets/CronJobEditor.h"
#include "Vantrel/TasksTab/Widgets/CronTaskCard.h"
#include "Vantrel/TasksTab/Widgets/CronTaskColors.h"
#include "Vantrel/TasksTab/Widgets/TasksGlyphs.h"
#include "VantrelKit/Gateway/GatewayErrors.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// A colour for a style sheet, with its alpha.
QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QFont scaled(QFont font, double factor, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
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
        auto *title = plainLabel(QStringLiteral("Tasks are paused"), this);
        title->setFont(scaled(font(), 0.95, QFont::DemiBold));
        setTextColor(title, VantrelTheme::textPrimary());
        auto *text = plainLabel(
            QStringLiteral("Your scheduled reminders won\u2019t fire until the task scheduler is re-enabled."), this);
        text->setWordWrap(true);
        text->setFont(scaled(font(), 0.85));
        setTextColor(text, VantrelTheme::textSecondary());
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
    auto *title = plainLabel(QStringLiteral("Tasks"), this);
    title->setFont(scaled(font(), 1.5, QFont::Bold));
    setTextColor(title, VantrelTheme::textPrimary());
    auto *subtitle = plainLabel(QStringLiteral("Your reminders and scheduled tasks from Vantrel."), this);
    subtitle->setFont(scaled(font(), 0.95));
    setTextColor(subtitle, VantrelTheme::textSecondary());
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
              .arg(cssColor(VantrelTheme::borderPrimary()), VantrelTheme::bgTertiary().name(),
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
    m_errorText = plainLabel(QString(), m_errorRow);
    m_errorText->setWordWrap(true);
    m_errorText->setFont(scaled(font(), 0.9));
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(m_errorText, CronTaskColors::red());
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
    auto *emptyTitle = plainLabel(QStringLiteral("No tasks yet"), m_empty);
    emptyTitle->setFont(scaled(font(), 1.1, QFont::DemiBold));
    emptyTitle->setAlignment(Qt::AlignCenter);
    setTextColor(emptyTitle, VantrelTheme::textSecondary());
    auto *emptyText
        = plainLabel(QStringLiteral("Ask Vantrel to remind you of something\nand it will show up here."), m_empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setFont(scaled(font(), 0.95));
    setTextColor(emptyText, VantrelTheme::textMuted());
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
    auto *loadingText = plainLabel(QStringLiteral("Loading tasks\u2026"), m_loading);
    loadingText->setFont(scaled(font(), 0.9));
    loadingText->setAlignment(Qt::AlignCenter);
    setTextColor(loadingText, VantrelTheme::textSecondary());
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(loadingText);
    loadingLayout->addStretch(1);
    m_states->addWidget(m_loading);
    // Task list.
    m_scroll = new QScrollArea(m_states);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *listBody = new QWidget(m_scroll);
    listBody->setAutoFillBackground(false);
    m_cardLayout = new QVBoxLayout(listBody);
    m_cardLayout->setContentsMargins(0, 0, 0, 20);
    m_cardLayout->setSpacing(8);
    m_cardLayout->addStretch(1);
    m_scroll->setWidget(listBody);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_states->addWidget(m_scroll);
    content->addWidget(m_states, 1);
    root->addLayout(content, 1);

    connect(m_store, &CronJobsStore::jobsChanged, this, &CronSettings::rebuild);
    connect(m_store, &CronJobsStore::isLoadingJobsChanged, this, &CronSettings::rebuild);
    connect(m_store, &CronJobsStore::schedulerEnabledChanged, this, &CronSettings::updateBanner);
    connect(m_store, &CronJobsStore::lastErrorChanged, this, &CronSettings::updateError);
    // A selected task's run history follows the selection (the tab never selects one itself).
    connect(m_store, &CronJobsStore::selectedJobIdChanged, this, [this] {
        if (const auto id = m_store->selectedJobId())
            m_store->refreshRuns(*id, 200);
    });
    // "Fires in 5m" ages: the labels are redone every 30 s while shown.
    auto *clock = new QTimer(this);
    clock->setInterval(30000);
    connect(clock, &QTimer::timeout, this, [this] {
        if (isVisible())
            rebuildCards(true);
    });
    clock->start();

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

QList<CronTaskCard *> CronSettings::cards() const
{
    QList<CronTaskCard *> out;
    for (const QString &id : m_order)
        out.append(m_cards.value(id));
    return out;
}

void CronSettings::rebuild()
{
    rebuildCards(false);
}

void CronSettings::rebuildCards(bool refreshTimes)
{
    const Content state = content();
    m_refresh->setEnabled(!m_store->isLoadingJobs());
    switch (state) {
    case Content::loading:
        m_states->setCurrentWidget(m_loading);
        break;
    case Content::list:
        m_states->setCurrentWidget(m_scroll);
        break;
    case Content::empty:
        m_states->setCurrentWidget(m_empty);
        break;
    }
    updateCards(CronTaskRules::visibleJobs(m_store->jobs()), refreshTimes);
}

void CronSettings::updateCards(const QList<CronJob> &visible, bool refreshTimes)
{
    const qint64 now = m_deps.nowMs();
    QList<QString> order;
    QSet<QString> listed;
    order.reserve(visible.size());
    for (const CronJob &job : visible) {
        order.append(job.id);
        listed.insert(job.id);
    }

    // Cards of tasks no longer listed go; the others are updated in place.
    m_cards.removeIf([this, &listed](QHash<QString, CronTaskCard *>::iterator it) {
        if (listed.contains(it.key()))
            return false;
        m_cardLayout->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        return true;
    });
    for (const CronJob &job : visible) {
        CronTaskCard *card = m_cards.value(job.id);
        if (!card) {
            card = new CronTaskCard(m_scroll->widget());
            connect(card, &CronTaskCard::runNowRequested, this, &CronSettings::runNow);
            connect(card, &CronTaskCard::viewConversationRequested, this, [this](const QString &key) {
                if (m_deps.openConversation)
                    m_deps.openConversation(key);
            });
            connect(card, &CronTaskCard::editRequested, this, [this](const CronJob &job) { showEditor(job); });
            connect(card, &CronTaskCard::pauseRequested, this, &CronSettings::pause);
            connect(card, &CronTaskCard::deleteRequested, this, &CronSettings::askToDelete);
            m_cards.insert(job.id, card);
        } else if (card->job() == job && !refreshTimes)
            continue;
        card->setJob(job, now, m_deps.locale);
    }
    if (order != m_order) {
        // Reordered: the layout takes the cards again in the new order (the stretch stays last).
        for (const QString &id : std::as_const(order))
            m_cardLayout->removeWidget(m_cards.value(id));
        for (qsizetype i = 0; i < order.size(); ++i)
            m_cardLayout->insertWidget(int(i), m_cards.value(order[i]));
        m_order = order;
    }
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
    m_store->refreshJobs();
}

void CronSettings::runNow(const CronJob &job)
{
    const auto alive = m_alive;
    CronJobsStore *store = m_store;
    [](CronJobsStore *s, QString id, std::shared_ptr<bool> guard) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await s->connection()->cronRun(id, true);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && *guard)
            s->setLastError(GatewayErrors::describe(failure));
    }(store, job.id, alive);
}

void CronSettings::pause(const CronJob &job)
{
    m_store->setJobEnabled(job.id, false);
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
            m_store->removeJob(job->id);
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
    connect(editor, &CronJobEditor::saveRequested, this,
        [this](const protocol::AnyCodable::Object &payload) { save(payload); });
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
