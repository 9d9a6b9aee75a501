#include "Vantrel/Onboarding/Widgets/OnboardingView.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/OnboardingFlow.h"
#include "Vantrel/Onboarding/Widgets/GradientDotsView.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingGlyphs.h"
#include "Vantrel/Support/TextScale.h"
#include "Vantrel/Support/Widgets/OpaqueCardRegion.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel {

namespace {

constexpr int headerHeight = 90;

// One page dot: 8 × 8, the accent when current, else dotInactive; dimmed when disabled.
class PageDot : public QAbstractButton
{
public:
    explicit PageDot(QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setFixedSize(16, 16);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setCurrent(bool current)
    {
        if (m_current == current)
            return;
        m_current = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_current ? VantrelTheme::accent() : VantrelTheme::dotInactive());
        painter.drawEllipse(QRectF(4, 4, 8, 8));
        if (hasFocus()) {
            painter.setOpacity(1);
            painter.setPen(QPen(VantrelTheme::textSecondary(), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        }
    }

private:
    bool m_current = false;
};

// The bar's background: bgPrimary at 0.95 with a 1 px divider on top.
class NavigationBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor background = VantrelTheme::bgPrimary();
        background.setAlphaF(0.95f);
        painter.fillRect(rect(), background);
        painter.fillRect(QRect(0, 0, width(), 1), VantrelTheme::borderPrimary());
    }
};

} // namespace

qreal OnboardingView::springProgress(qreal progress)
{
    // A damped spring released from 0 towards 1: natural frequency from the response, the
    // curve pinned to 1 at the end so the slide lands exactly.
    const double response = 0.5;
    const double damping = 0.86;
    const double omega = 2 * M_PI / response;
    const double damped = omega * std::sqrt(1 - damping * damping);
    const double t = progress * slideDurationMs / 1000.0;
    const double envelope = std::exp(-damping * omega * t);
    const double value = 1 - envelope * (std::cos(damped * t) + damping * omega / damped * std::sin(damped * t));
    if (progress >= 1)
        return 1;
    return value;
}

OnboardingView::OnboardingView(OnboardingFlow &flow, PageFactory pages, QWidget *parent)
    : QWidget(parent)
    , m_flow(flow)
    , m_factory(std::move(pages))
    , m_backdrop(new GradientDotsView(this))
    , m_viewport(new QWidget)
    , m_row(new QWidget(m_viewport))
    , m_slide(new QPropertyAnimation(m_row, "pos", this))
    , m_back(new QPushButton(QStringLiteral("Back")))
    , m_dotsBox(new QWidget)
    , m_dotsLayout(new QHBoxLayout(m_dotsBox))
    , m_next(new QPushButton(QStringLiteral("Next")))
{
    setPalette(VantrelTheme::palette());
    const QSize full = windowSizeFor(OnboardingChrome::windowHeight);
    setMinimumSize(full.width(), minimumHeight);
    setMaximumSize(full);
    resize(full);
    m_backdrop->setGeometry(rect());
    m_backdrop->lower();
    m_backdrop->setCoveredRegion([this] { return coveredByContent(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget;
    header->setFixedHeight(headerHeight);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 36, 0, 12);
    headerLayout->addWidget(new VantrelWordmark(32));
    column->addWidget(header);

    // The paging area is its set height where the window has room for it, else what the window
    // leaves: each page scrolls its own content, so a page that fits never scrolls and there is
    // never a scroll area around a page's own.
    m_viewport->setObjectName(QStringLiteral("onboardingPages"));
    m_viewport->setFixedWidth(OnboardingChrome::pageWidth);
    m_viewport->setMinimumHeight(minimumPageHeight);
    m_viewport->setMaximumHeight(OnboardingChrome::contentHeight);
    m_viewport->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_viewport->installEventFilter(this);
    column->addWidget(m_viewport, 1);
    column->addStretch(0);

    QEasingCurve spring;
    spring.setCustomType(&OnboardingView::springProgress);
    m_slide->setEasingCurve(spring);
    m_slide->setDuration(slideDurationMs);
    connect(m_slide, &QPropertyAnimation::finished, this, &OnboardingView::showOnlyPageInView);

    auto *bar = new NavigationBar;
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(28, 13, 28, 12);
    barLayout->setSpacing(20);
    auto *backArea = new QWidget;
    backArea->setMinimumWidth(80);
    auto *backLayout = new QHBoxLayout(backArea);
    backLayout->setContentsMargins(0, 0, 0, 0);
    m_back->setIcon(
        QIcon(OnboardingGlyphs::pixmap(QStringLiteral("chevron.left"), 14, VantrelTheme::textMuted(), 2.0)));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; color: %1; padding: 4px 2px; }"
                       "QPushButton:hover { color: %2; }"
                       "QPushButton:focus { text-decoration: underline; }")
            .arg(VantrelTheme::textMuted().name(), VantrelTheme::textSecondary().name()));
    QSizePolicy keep = m_back->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(keep);
    backLayout->addWidget(m_back, 0, Qt::AlignLeft);
    barLayout->addWidget(backArea);
    barLayout->addStretch(1);
    m_dotsLayout->setContentsMargins(0, 0, 0, 0);
    m_dotsLayout->setSpacing(0);
    barLayout->addWidget(m_dotsBox);
    barLayout->addStretch(1);
    m_next->setMinimumWidth(88);
    m_next->setCursor(Qt::PointingHandCursor);
    QColor dimmed = VantrelTheme::accent();
    dimmed.setAlphaF(0.4f);
    m_next->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; "
                       "padding: 8px 16px; font-size: %3px; font-weight: 600; }"
                       "QPushButton:disabled { background: %2; color: rgba(255,255,255,0.7); }"
                       "QPushButton:focus { border: 1px solid white; }")
            .arg(VantrelTheme::accentFill().name(), dimmed.name(QColor::HexArgb))
            .arg(TextScale::pixels(13)));
    barLayout->addWidget(m_next);
    column->addWidget(bar);

    connect(m_back, &QPushButton::clicked, &m_flow, &OnboardingFlow::handleBack);
    connect(m_next, &QPushButton::clicked, &m_flow, &OnboardingFlow::handleNext);
    for (const QKeySequence &keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_flow.canAdvance())
                m_flow.handleNext();
        });
    }
    connect(&m_flow, &OnboardingFlow::pageOrderChanged, this, [this] {
        syncPages();
        rebuildDots();
        syncPosition(false);
    });
    connect(&m_flow, &OnboardingFlow::currentPageChanged, this, [this](bool animated) {
        // Moved from inside a page (the wizard's last answer, a choice that changes the order):
        // the focus follows to the page now in view instead of being handed along the window.
        const QWidget *focus = window()->focusWidget();
        const bool focusInPage = focus && m_row->isAncestorOf(focus);
        syncPosition(animated);
        syncNavigation();
        // Each page opens at its top, its title in view, not at the offset it was left at.
        if (!m_order.isEmpty()) {
            QWidget *page = pageWidget(m_order.at(positionInView()));
            if (focusInPage)
                focusIntoPage(page);
            scrollToTop(page);
        }
    });
    connect(&m_flow, &OnboardingFlow::navigationChanged, this, &OnboardingView::syncNavigation);
    syncPages();
    rebuildDots();
    syncPosition(false);
    syncNavigation();
}

OnboardingView::~OnboardingView() = default;

QList<int> OnboardingView::builtPages() const
{
    QList<int> built;
    for (const int page : m_order) {
        if (m_pages.count(page) && m_pages.at(page))
            built.append(page);
    }
    return built;
}

QWidget *OnboardingView::pageWidget(int page) const
{
    const auto it = m_pages.find(page);
    return it == m_pages.end() ? nullptr : it->second.data();
}

void OnboardingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    m_flow.appear();
}

void OnboardingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!m_appeared || event->spontaneous())
        return;
    m_appeared = false;
    m_flow.disappear();
}

void OnboardingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
}

QSize OnboardingView::windowSizeFor(int availableHeight)
{
    return { OnboardingChrome::pageWidth, std::clamp(availableHeight, minimumHeight, OnboardingChrome::windowHeight) };
}

bool OnboardingView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport && event->type() == QEvent::Resize)
        fitPagesToViewport();
    return QWidget::eventFilter(watched, event);
}

void OnboardingView::fitPagesToViewport()
{
    const int height = m_viewport->height();
    for (const auto &[page, view] : m_pages) {
        if (view)
            view->setFixedSize(OnboardingChrome::pageWidth, height);
    }
    m_row->resize(int(m_order.size()) * OnboardingChrome::pageWidth, height);
}

int OnboardingView::positionInView() const
{
    return std::clamp(m_flow.currentPage(), 0, std::max(0, int(m_order.size()) - 1));
}

void OnboardingView::focusIntoPage(QWidget *page)
{
    const QWidget *focus = window()->focusWidget();
    if (!page || (focus && page->isAncestorOf(focus)))
        return;
    // The page's first Tab stop in the window's Tab order (a page's controls made later, as
    // the wizard's, sit further along it), else Next.
    QWidget *top = window();
    for (QWidget *next = top->nextInFocusChain(); next && next != top; next = next->nextInFocusChain()) {
        if (page->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled()
            && next->isVisibleTo(page)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    (m_next->isEnabled() ? m_next : static_cast<QWidget *>(this))->setFocus(Qt::OtherFocusReason);
}

void OnboardingView::scrollToTop(QWidget *page)
{
    if (!page)
        return;
    // The page frame's own scroll area; a list inside a page (the chat's) keeps its place.
    for (QScrollArea *area : page->findChildren<QScrollArea *>(QStringLiteral("onboardingPageScroll")))
        area->verticalScrollBar()->setValue(0);
}

QRegion OnboardingView::coveredByContent() const
{
    // A card's fill is opaque inside its outline; its rounded corners and its antialiased edge
    // are left to the backdrop. OpaqueCardRegion follows the corners' curve but keeps half a
    // pixel clear of the outline everywhere; along the straight sides the fill covers the whole
    // pixels right inside the one-wide outline, and there the backdrop changes most often.
    const QRect sight(m_viewport->mapTo(this, QPoint(0, 0)), m_viewport->size());
    QList<QRect> boxes;
    for (const OnboardingCard *card : m_viewport->findChildren<OnboardingCard *>()) {
        if (!card->isVisible())
            continue;
        const QRect box(card->mapTo(this, QPoint(0, 0)), card->size());
        if (!box.intersects(sight))
            continue;
        // A card inside a scrolling page is seen only within the page's scroll area.
        QRect clip = sight;
        for (const QWidget *up = card->parentWidget(); up && up != m_viewport; up = up->parentWidget()) {
            if (up->inherits("QAbstractScrollArea") || up->objectName() == QLatin1String("qt_scrollarea_viewport"))
                clip &= QRect(up->mapTo(this, QPoint(0, 0)), up->size());
        }
        boxes << box << clip;
    }
    if (boxes != m_coveringBoxes) {
        m_coveringBoxes = boxes;
        m_covered = QRegion();
        for (qsizetype i = 0; i + 1 < boxes.size(); i += 2) {
            const QRect &box = boxes.at(i);
            const int r = OnboardingCard::cornerRadius;
            QRegion card = OpaqueCardRegion::inside(box, r);
            card += box.adjusted(1, r, -1, -r);
            card += box.adjusted(r, 1, -r, -1);
            m_covered += card & boxes.at(i + 1);
        }
    }
    return m_covered;
}

void OnboardingView::syncPages()
{
    const QList<int> order = m_flow.activeOrder();
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (!order.contains(it->first)) {
            delete it->second.data();
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    for (const int page : order) {
        if (m_pages.count(page) && m_pages.at(page))
            continue;
        QWidget *view = m_factory ? m_factory(page) : nullptr;
        if (!view)
            view = new QWidget;
        view->setParent(m_row);
        view->setFixedSize(OnboardingChrome::pageWidth, m_viewport->height());
        // The cards move over the backdrop as a page scrolls.
        for (QScrollArea *area : view->findChildren<QScrollArea *>(QStringLiteral("onboardingPageScroll")))
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, m_backdrop, qOverload<>(&QWidget::update));
        // Shown by syncPosition() while it is the page in view.
        view->hide();
        m_pages[page] = view;
    }
    m_order = order;
    for (int i = 0; i < order.size(); ++i)
        m_pages[order[i]]->move(i * OnboardingChrome::pageWidth, 0);
    m_row->resize(int(order.size()) * OnboardingChrome::pageWidth, m_viewport->height());
}

void OnboardingView::syncPosition(bool animated)
{
    const int clamped = positionInView();
    const QPoint target(-clamped * OnboardingChrome::pageWidth, 0);
    m_slide->stop();
    if (!animated || !isVisible()) {
        m_row->move(target);
        showOnlyPageInView();
        return;
    }
    // The page slid in shows from the start; the one slid out until the slide ends.
    if (clamped < m_order.size())
        if (QWidget *incoming = pageWidget(m_order.at(clamped)))
            incoming->show();
    m_slide->setStartValue(m_row->pos());
    m_slide->setEndValue(target);
    m_slide->start();
}

void OnboardingView::showOnlyPageInView()
{
    // Pages beside the one in view lie outside the window: hidden, Tab and a reader pass them by.
    const int inView = positionInView();
    for (int i = 0; i < m_order.size(); ++i) {
        if (QWidget *page = pageWidget(m_order.at(i)))
            page->setVisible(i == inView);
    }
}

void OnboardingView::rebuildDots()
{
    qDeleteAll(m_dots);
    m_dots.clear();
    for (int i = 0; i < m_order.size(); ++i) {
        auto *dot = new PageDot(m_dotsBox);
        dot->setAccessibleName(QStringLiteral("Page %1 of %2").arg(i + 1).arg(m_order.size()));
        connect(dot, &QAbstractButton::clicked, this, [this, i] { m_flow.selectPosition(i); });
        m_dotsLayout->addWidget(dot);
        m_dots.append(dot);
    }
    syncNavigation();
}

void OnboardingView::syncNavigation()
{
    for (int i = 0; i < m_dots.size(); ++i) {
        auto *dot = static_cast<PageDot *>(m_dots.at(i));
        dot->setCurrent(i == m_flow.currentPage());
        dot->setEnabled(m_flow.isPageDotEnabled(i));
    }
    const bool backShown = m_flow.currentPage() >= 1;
    const bool nextEnabled = m_flow.canAdvance();
    // A focused button that goes away would hand the focus on as Tab does, into the page, and
    // the page would scroll to it: the focus stays in the bar instead.
    if ((m_next->hasFocus() && !nextEnabled) || (m_back->hasFocus() && !backShown)) {
        QWidget *keep = nullptr;
        const int position = m_flow.currentPage();
        if (position >= 0 && position < m_dots.size() && m_dots.at(position)->isEnabled())
            keep = m_dots.at(position);
        else if (backShown)
            keep = m_back;
        else if (nextEnabled)
            keep = m_next;
        if (keep)
            keep->setFocus(Qt::OtherFocusReason);
        else
            (m_next->hasFocus() ? static_cast<QWidget *>(m_next) : m_back)->clearFocus();
    }
    m_back->setVisible(backShown);
    m_next->setText(m_flow.buttonTitle());
    m_next->setEnabled(nextEnabled);
}

} // namespace vantrel
