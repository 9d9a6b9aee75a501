#pragma once
// The onboarding window's content over an OnboardingFlow: the wordmark header, the paging area
// with every page of the active order side by side (a page is built when it enters the order
// and destroyed when it leaves), the slide between positions, the navigation bar (Back, page
// dots, Next; Ctrl+Return is Next) and the dotted backdrop behind it all.

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <map>

class QPropertyAnimation;
class QHBoxLayout;

namespace vantrel {

class GradientDotsView;
class OnboardingFlow;

class OnboardingView : public QWidget
{
    Q_OBJECT
public:
    // Builds the view of a page number; an empty page for numbers it does not know.
    using PageFactory = std::function<QWidget *(int page)>;

    OnboardingView(OnboardingFlow &flow, PageFactory pages, QWidget *parent = nullptr);
    ~OnboardingView() override;

    // The page numbers that have a view now, in order.
    QList<int> builtPages() const;
    QWidget *pageWidget(int page) const;
    QPushButton *nextButton() const { return m_next; }
    QPushButton *backButton() const { return m_back; }
    QList<QAbstractButton *> pageDots() const { return m_dots; }
    QWidget *pageRow() const { return m_row; }
    GradientDotsView *backdrop() const { return m_backdrop; }
    // What the content paints opaquely over the backdrop, in this view's coordinates: the fill
    // of the cards in sight.
    QRegion coveredByContent() const;
    QPropertyAnimation *slide() const { return m_slide; }

    // The paging area: its set height where the window has room, else what the header and the
    // navigation bar leave; a page taller than it scrolls inside its own frame.
    QWidget *pageViewport() const { return m_viewport; }
    // The window's size on a screen whose available height (less the window's frame) is
    // `availableHeight`: the full height where it fits, else that height.
    static QSize windowSizeFor(int availableHeight);
    // The least height the window takes: the header, the navigation bar and a strip of the page.
    static constexpr int minimumHeight = 360;
    static constexpr int minimumPageHeight = 120;

    // The slide's easing: a spring of response 0.5 s and damping fraction 0.86.
    static qreal springProgress(qreal progress);
    static constexpr int slideDurationMs = 600;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitPagesToViewport();
    // The position of the page in view, within the order (0 while it is empty).
    int positionInView() const;
    static void scrollToTop(QWidget *page);
    // Gives the page's first Tab stop the focus (Next when it has none).
    void focusIntoPage(QWidget *page);
    void syncPages();
    void syncPosition(bool animated);
    void showOnlyPageInView();
    void syncNavigation();
    void rebuildDots();

    OnboardingFlow &m_flow;
    PageFactory m_factory;
    GradientDotsView *m_backdrop;
    QWidget *m_viewport;
    QWidget *m_row;
    QPropertyAnimation *m_slide;
    std::map<int, QPointer<QWidget>> m_pages;
    QList<int> m_order;
    QPushButton *m_back;
    QWidget *m_dotsBox;
    QHBoxLayout *m_dotsLayout;
    QList<QAbstractButton *> m_dots;
    QPushButton *m_next;
    bool m_appeared = false;
    // The cards' boxes in sight, each followed by what clips it, and the region they cover:
    // made again only when a card moved (a slide, a scroll, a page change).
    mutable QList<QRect> m_coveringBoxes;
    mutable QRegion m_covered;
};

} // namespace vantrel
