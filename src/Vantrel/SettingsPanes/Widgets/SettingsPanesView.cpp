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

// A sidebar row: the page's glyph and title, in the selectable-row look.
class PaneRow final : public QAbstractButton, public PageTabButton
{
public:
    PaneRow(SettingsPage page, QWidget *parent)
        : QAbstractButton(parent)
        , m_glyph(SettingsPaneRegistry::glyphName(page))
    {
        setText(SettingsPaneRegistry::title(page));
        setAccessibleName(text());
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QMargins pad = SelectableRowChrome::padding;
        return { 180, qMax(18, fontMetrics().height()) + pad.top() + pad.bottom() };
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

void SettingsPanesView::updateRows()
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        static_cast<PaneRow *>(m_rows.at(i))->setCurrentPage(m_current && m_pages.at(i) == *m_current);
}

} // namespace vantrel
