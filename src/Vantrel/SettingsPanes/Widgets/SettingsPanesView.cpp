#include "Vantrel/SettingsPanes/Widgets/SettingsPanesView.h"

#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/SettingsTabRouter.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/SelectableRowChrome.h"
#include "Vantrel/Support/Widgets/SettingsGlyphs.h"
#include "Vantrel/Support/Widgets/SettingsSidebarScroll.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

namespace {

// The width a pane needs beside the sidebar for its content (a form, a second column of its
// own): under it the sidebar gives up its titles.
constexpr int paneRoom = 560;

// A sidebar row: the page's glyph and title, in the selectable-row look; the glyph alone when
// compact.
class PaneRow final : public QAbstractButton, public PageTabButton
{
public:
    PaneRow(SettingsPage page, QWidget *parent)
        : QAbstractButton(parent)
        , m_glyph(SettingsPaneRegistry::glyphName(page))
        , m_title(SettingsPaneRegistry::title(page))
    {
        setText(m_title);
        setAccessibleName(m_title);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    static int compactWidth()
    {
        const QMargins pad = SelectableRowChrome::padding;
        return 18 + pad.left() + pad.right();
    }
    QSize sizeHint() const override
    {
        const QMargins pad = SelectableRowChrome::padding;
        return { m_compact ? compactWidth() : 180, qMax(18, fontMetrics().height()) + pad.top() + pad.bottom() };
    }
    // The glyph alone, the title in the tooltip and the accessible name.
    void setCompact(bool compact)
    {
        if (m_compact == compact)
            return;
        m_compact = compact;
        setText(compact ? QString() : m_title);
        setToolTip(compact ? m_title : QString());
        updateGeometry();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        SelectableRowChrome::paint(painter, QRectF(rect()), palette(), isCurrentPage(), underMouse());
        const QRect content = rect().marginsRemoved(SelectableRowChrome::padding);
        const QColor tint
            = isCurrentPage() ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
        const QPixmap glyph = SettingsGlyphs::pixmap(m_glyph, 18, tint, devicePixelRatioF());
        if (m_compact) {
            painter.drawPixmap(rect().center().x() - 8, content.center().y() - 9, glyph);
            return;
        }
        painter.drawPixmap(content.left(), content.center().y() - 9, glyph);
        QFont f = font();
        if (isCurrentPage())
            f.setWeight(QFont::DemiBold);
        painter.setFont(f);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(content.adjusted(28, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    QString m_glyph;
    QString m_title;
    bool m_compact = false;
};

} // namespace

SettingsPanesView::SettingsPanesView(AppState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    m_sidebar = new SettingsSidebarScroll(this);
    m_sidebar->contentLayout()->addStretch(1);
    layout->addWidget(m_sidebar);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);
    m_emptyPage = new QLabel(u"No settings panes are available."_s);
    static_cast<QLabel *>(m_emptyPage)->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_emptyPage);

    if (m_state)
        connect(m_state, &AppState::debugPaneEnabledChanged, this, &SettingsPanesView::rebuildList);
    connect(&SettingsTabRouter::shared(), &SettingsTabRouter::vantrelSelectSettingsTab, this,
        [this](SettingsTab tab) { select(SettingsPage::of(tab)); });
    rebuildList();
}

void SettingsPanesView::rebuildList()
{
    m_pages.clear();
    const bool debug = m_state && m_state->debugPaneEnabled();
    for (const SettingsPage &page : SettingsPaneRegistry::registeredPages()) {
        if (page.tab == SettingsTab::debug && !debug)
            continue;
        m_pages.append(page);
    }
    for (QAbstractButton *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    QVBoxLayout *column = m_sidebar->contentLayout();
    for (const SettingsPage &page : std::as_const(m_pages)) {
        auto *row = new PaneRow(page, m_sidebar->widget());
        column->insertWidget(column->count() - 1, row);
        row->setCompact(m_compact);
        m_rows.append(row);
        connect(row, &QAbstractButton::clicked, this, [this, page] { select(page); });
    }
    // The current pane stays while listed; else the first listed one.
    if (!m_current || !m_pages.contains(*m_current)) {
        m_current.reset();
        if (!m_pages.isEmpty())
            select(m_pages.constFirst());
    }
    if (!m_current)
        m_stack->setCurrentWidget(m_emptyPage);
    updateRows();
}

bool SettingsPanesView::select(SettingsPage page)
{
    if (!m_pages.contains(page))
        return false;
    QWidget *pane = m_panes.value(page.position());
    if (!pane) {
        pane = SettingsPaneRegistry::make(page, m_stack);
        if (!pane)
            return false;
        m_panes.insert(page.position(), pane);
        m_stack->addWidget(pane);
    }
    m_current = page;
    m_stack->setCurrentWidget(pane);
    updateRows();
    return true;
}

QWidget *SettingsPanesView::currentPane() const
{
    return m_current ? m_panes.value(m_current->position()) : nullptr;
}

QStringList SettingsPanesView::sidebarTitles() const
{
    QStringList titles;
    for (const SettingsPage &page : m_pages)
        titles.append(SettingsPaneRegistry::title(page));
    return titles;
}

void SettingsPanesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A pane asked for since the host was last shown; the user's own choice stays otherwise.
    const SettingsTabRouter &router = SettingsTabRouter::shared();
    if (router.pendingSerial() == m_honouredSerial)
        return;
    m_honouredSerial = router.pendingSerial();
    if (const auto &pending = router.pending())
        select(SettingsPage::of(*pending));
}

void SettingsPanesView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The host's own width decides (the pane's never changes it), so the switch cannot swing.
    const QMargins margins = layout()->contentsMargins();
    const int besideTitles
        = SettingsSidebarScroll::preferredWidth + layout()->spacing() + margins.left() + margins.right();
    setCompact(width() - besideTitles < paneRoom);
}

void SettingsPanesView::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    for (QAbstractButton *row : std::as_const(m_rows))
        static_cast<PaneRow *>(row)->setCompact(compact);
    m_sidebar->setCompact(compact, PaneRow::compactWidth());
}

void SettingsPanesView::updateRows()
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        static_cast<PaneRow *>(m_rows.at(i))->setCurrentPage(m_current && m_pages.at(i) == *m_current);
}

} // namespace vantrel
