#pragma once
// The shared frame of the onboarding pages: the scrolling page frame, the card, the text styles
// of titles and subtitles, and the wordmark of the window's header. Everything is drawn on
// VantrelTheme, whatever the desktop's theme.

#include "Vantrel/Support/Widgets/AppAccessibility.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel {

namespace OnboardingChrome {

inline constexpr int pageWidth = 630;
inline constexpr int contentHeight = 640;
inline constexpr int windowHeight = 830;
// What a page frame leaves for the content: 28 on both sides and 18 for the scroll bar.
inline constexpr int pageContentWidth = pageWidth - 2 * 28 - 18;

// Text styles by name: "largeTitle", "title2", "headline", "body", "subheadline", "caption".
QFont font(const char *style, QFont::Weight weight = QFont::Normal);
// A plain-text label (texts from outside are never read as markup).
QLabel *label(const QString &text, const char *style, const QColor &color, QFont::Weight weight = QFont::Normal,
    QWidget *parent = nullptr);
// The page title (large, semibold, centred) and subtitle (body, secondary, centred, at most
// 520 wide, wrapping).
QLabel *pageTitle(const QString &text);
QLabel *pageSubtitle(const QString &text, int maxWidth = 520);
// The page frame: the content in a centred column (spacing 16) over a spacer, in a vertical
// scroll area 28 in from both sides, one page wide.
QWidget *pageFrame(QWidget *content);
// The vertical scroll area of a page (named "onboardingPageScroll"), over the backdrop, with the
// pages' thin scroll bar; `content` is resized to its width.
QScrollArea *pageScrollArea(QWidget *content);
// A one-pixel line in the border colour between the rows of a card.
QFrame *divider();
// A push button in the theme's accent (prominent) or a quiet bordered one.
QString prominentButtonStyle();
QString borderedButtonStyle();

} // namespace OnboardingChrome

// A card: content in a column with the given spacing and padding, on a rounded rectangle
// (radius 12) of bgCard with a 1 px borderPrimary outline; as wide as its container.
class OnboardingCard : public QFrame
{
    Q_OBJECT
public:
    OnboardingCard(int spacing, int padding, QWidget *parent = nullptr);
    QVBoxLayout *column() const { return m_column; }
    // Its rounded rectangle, outlined one wide along the edge of its box.
    static constexpr int cornerRadius = 12;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
};

// "VANTREL" (bold, tracked, textPrimary) followed by "_" in the accent; read as "Vantrel".
class VantrelWordmark : public QWidget, public PaintedText
{
    Q_OBJECT
public:
    explicit VantrelWordmark(qreal fontSize, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QString readableText() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
};

} // namespace vantrel
