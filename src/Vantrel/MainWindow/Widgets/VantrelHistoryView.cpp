#include "Vantrel/MainWindow/Widgets/VantrelHistoryView.h"

#include "Vantrel/Connection/GatewayConnection.h"
#include "Vantrel/MainWindow/HistoryListModel.h"
#include "Vantrel/MainWindow/HistorySessionList.h"
#include "Vantrel/MainWindow/VantrelHistoryTitles.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/HistoryGlyphs.h"
#include "Vantrel/MainWindow/Widgets/HistoryRenameSheet.h"
#include "Vantrel/MainWindow/Widgets/HistoryRowDelegate.h"
#include "Vantrel/MainWindow/Widgets/SharePickerMenu.h"
#include "Vantrel/Support/ColorAlpha.h"
#include "Vantrel/Support/TextScale.h"
#include "Vantrel/Support/Widgets/ShownToUser.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

#include "VantrelKit/Async/Detached.h"
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr int tickIntervalMs = 30'000;

// The search box: a rounded card with a magnifying glass and a frameless field.
class SearchCard : public QWidget
{
public:
    explicit SearchCard(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(path, VantrelTheme::bgCard());
        painter.setPen(QPen(VantrelTheme::borderSubtle(), 1));
        painter.drawPath(path);
    }
};

QLabel *mutedLabel(const QString &text, int pixels, qreal alpha, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(TextScale::pixels(pixels));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, withAlphaScaled(VantrelTheme::textMuted(), alpha));
    label->setPalette(palette);
    return label;
}

} // namespace

VantrelHistoryView::VantrelHistoryView(
    HistoryListModel &model, std::function<void(const QString &)> onSelectSession, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_onSelect(std::move(onSelectSession))
{
    setObjectName(QStringLiteral("historyView"));
    setPalette(VantrelTheme::palette());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *card = new SearchCard(this);
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(8);
    auto *glass = new QLabel(card);
    glass->setPixmap(HistoryGlyphs::pixmap(QStringLiteral("magnifyingglass"), 13, VantrelTheme::textMuted()));
    cardLayout->addWidget(glass);
    m_search = new QLineEdit(card);
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search conversations\u2026"));
    m_search->setFrame(false);
    m_search->setClearButtonEnabled(true);
    QFont searchFont = m_search->font();
    searchFont.setPixelSize(TextScale::pixels(14));
    m_search->setFont(searchFont);
    QPalette searchPalette = VantrelTheme::palette();
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    searchPalette.setColor(QPalette::Text, VantrelTheme::textPrimary());
    searchPalette.setColor(QPalette::PlaceholderText, VantrelTheme::textMuted());
    m_search->setPalette(searchPalette);
    cardLayout->addWidget(m_search, 1);
    auto *searchArea = new QVBoxLayout();
    searchArea->setContentsMargins(16, 16, 16, 16);
    searchArea->addWidget(card);
    layout->addLayout(searchArea);

    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    m_rows = new HistoryRowsModel(this);
    // The rows keep 16 px from the sides and the bottom (4 px of it is the rows' own spacing).
    auto *listArea = new QWidget(m_stack);
    auto *listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(12, 0, 12, 12);
    m_list = new QListView(listArea);
    listLayout->addWidget(m_list);
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setModel(m_rows);
    auto *delegate = new HistoryRowDelegate(*m_rows, m_list);
    m_list->setItemDelegate(delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(4);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->installEventFilter(this);
    m_stack->addWidget(listArea);

    m_empty = new QWidget(m_stack);
    m_empty->setObjectName(QStringLiteral("historyEmptyState"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch(1);
    auto *clock = new QLabel(m_empty);
    clock->setAlignment(Qt::AlignCenter);
    clock->setPixmap(
        HistoryGlyphs::pixmap(QStringLiteral("clock"), 40, withAlphaScaled(VantrelTheme::textMuted(), 0.3)));
    emptyLayout->addWidget(clock);
    emptyLayout->addSpacing(12);
    emptyLayout->addWidget(mutedLabel(QStringLiteral("No conversations yet."), 15, 1.0, m_empty));
    emptyLayout->addSpacing(4);
    emptyLayout->addWidget(mutedLabel(QStringLiteral("Start chatting to see your history here."), 13, 1.0, m_empty));
    emptyLayout->addStretch(1);
    m_stack->addWidget(m_empty);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_model.setSearchText(text); });
    connect(&m_model, &HistoryListModel::changed, this, &VantrelHistoryView::refresh);
    connect(delegate, &HistoryRowDelegate::activated, this, [this](int row, HistoryRowDelegate::Part part) {
        if (row < 0 || row >= m_rows->rows().size())
            return;
        const Entry entry = m_rows->row(row).entry();
        switch (part) {
        case HistoryRowDelegate::Part::pin:
            m_model.togglePin(entry.key);
            break;
        case HistoryRowDelegate::Part::remove:
            confirmDelete(entry);
            break;
        case HistoryRowDelegate::Part::row:
            openEntry(entry);
            break;
        }
    });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_list->indexAt(pos);
        if (!index.isValid())
            return;
        QMenu *menu = makeContextMenu(m_rows->row(index.row()).entry());
        menu->popup(m_list->viewport()->mapToGlobal(pos));
    });

    m_tickTimer = new QTimer(this);
    m_tickTimer->setInterval(tickIntervalMs);
    connect(m_tickTimer, &QTimer::timeout, this, &VantrelHistoryView::advanceTimestampTick);
    // The ages move on only while the list is in front of the user; it is repainted when it
    // comes back, so nothing is missed.
    (new ShownToUser(this))->drive(m_tickTimer);

    refresh();
}

VantrelHistoryView::~VantrelHistoryView() = default;

VantrelHistoryView *VantrelHistoryView::createLive(
    std::function<void(const QString &)> onSelectSession, QWidget *parent)
{
    auto *model = new HistoryListModel(HistoryListModel::Dependencies {});
    auto *view = new VantrelHistoryView(*model, std::move(onSelectSession), parent);
    model->setParent(view);
    if (GatewayConnection *connection = SharedInstance<GatewayConnection>::current())
        connect(connection, &GatewayConnection::historyDidChange, model, &HistoryListModel::reload);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, model, [model](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            model->reload();
    });
    return view;
}

HistoryRenameSheet *VantrelHistoryView::renameSheet() const
{
    return m_renameSheet;
}

QMessageBox *VantrelHistoryView::deleteConfirmation() const
{
    return m_deleteBox;
}

SharePickerMenu *VantrelHistoryView::sharePicker() const
{
    return m_sharePicker;
}

bool VantrelHistoryView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

QList<VantrelHistoryView::Entry> VantrelHistoryView::shownEntries() const
{
    QList<Entry> entries;
    entries.reserve(m_rows->rows().size());
    for (const HistoryRow &row : m_rows->rows())
        entries.append(row.entry());
    return entries;
}

void VantrelHistoryView::refresh()
{
    const QList<qsizetype> positions = m_model.filteredPositions();
    const bool empty = positions.isEmpty();
    m_rows->setEntries(m_model.sessions(), m_model.cloudOnly(), positions,
        [this](const QString &key) { return m_model.isPinned(key); });
    m_stack->setCurrentWidget(empty && !m_model.isLoading() ? m_empty : m_list->parentWidget());
}

void VantrelHistoryView::advanceTimestampTick()
{
    ++m_tick;
    m_list->viewport()->update();
}

void VantrelHistoryView::openEntry(const Entry &entry)
{
    if (m_onSelect)
        m_onSelect(m_model.selectionKey(entry));
}

void VantrelHistoryView::beginRename(const Entry &entry)
{
    if (m_renameSheet)
        m_renameSheet->close();
    auto *sheet = new HistoryRenameSheet(entry.key, VantrelHistoryTitles::friendlyName(entry), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<HistoryListModel> model(&m_model);
    connect(sheet, &HistoryRenameSheet::renameRequested, this, [model](const QString &key, const QString &name) {
        if (model)
            runDetached(model->rename(key, name), QStringLiteral("History: rename a conversation"));
    });
    m_renameSheet = sheet;
    sheet->open();
}

void VantrelHistoryView::confirmDelete(const Entry &entry)
{
    if (m_deleteBox)
        m_deleteBox->close();
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Delete Conversation"),
        QStringLiteral("Delete this conversation?"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("historyDeleteConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(Qt::convertFromPlainText(
        QStringLiteral("“%1” will be deleted. This cannot be undone.").arg(VantrelHistoryTitles::friendlyName(entry))));
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setPalette(VantrelTheme::palette());
    box->setWindowModality(Qt::WindowModal);
    QPointer<HistoryListModel> model(&m_model);
    const QString key = entry.key;
    connect(box, &QMessageBox::buttonClicked, this, [model, remove, key](QAbstractButton *button) {
        if (button == remove && model)
            runDetached(model->remove(key), QStringLiteral("History: remove a conversation"));
    });
    m_deleteBox = box;
    box->open();
}

void VantrelHistoryView::share(const Entry &entry)
{
    const std::optional<QPoint> anchor = SharePickerMenu::contentOrigin(this);
    if (!anchor)
        return;
    if (m_sharePicker)
        m_sharePicker->close();
    auto *menu
        = new SharePickerMenu(HistorySessionList::shareText(entry), QStringLiteral("vantrel-conversation.txt"), this);
    m_sharePicker = menu;
    menu->popupAt(*anchor, false);
}

QMenu *VantrelHistoryView::makeContextMenu(const Entry &entry)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("historyRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setPalette(VantrelTheme::palette());
    const QColor muted = VantrelTheme::textSecondary();
    const bool pinned = m_model.isPinned(entry.key);
    menu->addAction(HistoryGlyphs::icon(pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"), 14, muted),
        pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), this,
        [this, key = entry.key] { m_model.togglePin(key); });
    menu->addAction(HistoryGlyphs::icon(QStringLiteral("pencil"), 14, muted), QStringLiteral("Rename"), this,
        [this, entry] { beginRename(entry); });
    menu->addAction(HistoryGlyphs::icon(QStringLiteral("square.and.arrow.up"), 14, muted), QStringLiteral("Share"),
        this, [this, entry] { share(entry); });
    menu->addSeparator();
    menu->addAction(HistoryGlyphs::icon(QStringLiteral("trash"), 14, VantrelTheme::danger()), QStringLiteral("Delete"),
        this, [this, entry] { confirmDelete(entry); });
    return menu;
}

void VantrelHistoryView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), VantrelTheme::bgPrimary());
}

void VantrelHistoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.reload();
}

bool VantrelHistoryView::eventFilter(QObject *watched, QEvent *event)
{
    // Rows are buttons: the pointing hand over them, the arrow between them.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseMove) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_list->indexAt(mouse->position().toPoint()).isValid())
            m_list->viewport()->setCursor(Qt::PointingHandCursor);
        else
            m_list->viewport()->unsetCursor();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantrel
