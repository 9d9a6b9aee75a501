#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/TextScale.h"
#include "Vantrel/Support/Widgets/FixedWidthWrappedLabel.h"

#include <QPainter>

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace vantrel {

namespace OnboardingChrome {

QFont font(const char *style, QFont::Weight weight)
{
    static const struct
    {
        const char *name;
        int pixelSize;
    } sizes[] = { { "largeTitle", 26 }, { "title2", 17 }, { "title3", 15 }, { "headline", 13 }, { "body", 13 },
        { "subheadline", 11 }, { "caption", 10 } };
    int pixels = 13;
    for (const auto &size : sizes) {
        if (qstrcmp(size.name, style) == 0)
            pixels = size.pixelSize;
    }
    QFont result;
    // Larger with a larger desktop font, as the rest of the desktop's text.
    result.setPixelSize(TextScale::pixels(pixels));
    result.setWeight(qstrcmp(style, "headline") == 0 && weight == QFont::Normal ? QFont::DemiBold : weight);
    return result;
}

namespace {

QLabel *styled(QLabel *result, const char *style, const QColor &color, QFont::Weight weight)
{
    result->setTextFormat(Qt::PlainText);
    result->setFont(font(style, weight));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    // Inside a button (a choice row) a label takes the button's background role, and so draws
    // in ButtonText: the application's, dark under a light desktop theme on these dark pages.
    palette.setColor(QPalette::ButtonText, color);
    result->setPalette(palette);
    return result;
}

} // namespace

QLabel *label(const QString &text, const char *style, const QColor &color, QFont::Weight weight, QWidget *parent)
{
    return styled(new QLabel(text, parent), style, color, weight);
}

QLabel *pageTitle(const QString &text)
{
    QLabel *title = label(text, "largeTitle", VantrelTheme::textPrimary(), QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    return title;
}

QLabel *pageSubtitle(const QString &text, int maxWidth)
{
    QLabel *subtitle = styled(new FixedWidthWrappedLabel(text), "body", VantrelTheme::textSecondary(), QFont::Normal);
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    // A fixed width, so that the wrapped height is known to the layout.
    subtitle->setFixedWidth(std::min(maxWidth, pageContentWidth));
    return subtitle;
}

QScrollArea *pageScrollArea(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("onboardingPageScroll"));
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The style sheet on the scroll bar alone: on the scroll area it would hand a style sheet's
    // palette (black text, no button face) down to every control of the page.
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; }"
                       "QScrollBar::handle:vertical { background: rgba(255,255,255,0.18); "
                       "border-radius: 4px; min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

QWidget *pageFrame(QWidget *content)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 18, 0);
    column->setSpacing(16);
    column->addWidget(content);
    column->addStretch(1);
    auto *frame = new QWidget;
    auto *margins = new QVBoxLayout(frame);
    margins->setContentsMargins(28, 0, 28, 0);
    margins->addWidget(pageScrollArea(inner));
    frame->setFixedWidth(pageWidth);
    return frame;
}

QString prominentButtonStyle()
{
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 7px; "
                          "padding: 6px 16px; font-weight: 600; min-width: 120px; }"
                          "QPushButton:hover { background: %2; }"
                          "QPushButton:disabled { background: rgba(255,255,255,0.08); color: %3; }"
                          "QPushButton:focus { border: 1px solid white; }")
        .arg(VantrelTheme::accentFill().name(), VantrelTheme::accentFill().lighter(112).name(),
            VantrelTheme::textMuted().name());
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    // The border colour is translucent: its alpha must reach the style sheet.
    const QColor ink = VantrelTheme::borderPrimary();
    line->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4); border: none;")
                            .arg(ink.red())
                            .arg(ink.green())
                            .arg(ink.blue())
                            .arg(ink.alpha()));
    return line;
}

QString borderedButtonStyle()
{
    return QStringLiteral("QPushButton { background: rgba(255,255,255,0.06); color: %1; border: 1px solid %2; "
                          "border-radius: 7px; padding: 5px 14px; }"
                          "QPushButton:hover { background: rgba(255,255,255,0.1); }"
                          "QPushButton:disabled { color: %3; }"
                          "QPushButton:focus { border: 1px solid %4; }")
        .arg(VantrelTheme::textPrimary().name(), VantrelTheme::borderPrimary().name(), VantrelTheme::textMuted().name(),
            VantrelTheme::accent().name());
}

} // namespace OnboardingChrome

OnboardingCard::OnboardingCard(int spacing, int padding, QWidget *parent)
    : QFrame(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setSpacing(spacing);
    m_column->setContentsMargins(padding, padding, padding, padding);
    // No alignment of the column: an aligned layout keeps to its size hint's height, which for
    // wrapped lines is measured at the hint's width; narrower under a larger font, they need
    // more and were cut. The card is given the height its lines need at its width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void OnboardingCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(VantrelTheme::borderPrimary(), 1));
    painter.setBrush(VantrelTheme::bgCard());
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);
}

VantrelWordmark::VantrelWordmark(qreal fontSize, QWidget *parent)
    : QWidget(parent)
{
    m_font.setPixelSize(qRound(fontSize));
    m_font.setWeight(QFont::Bold);
}

QString VantrelWordmark::readableText() const
{
    return QStringLiteral("Vantrel");
}

QSize VantrelWordmark::sizeHint() const
{
    QFont tracked = m_font;
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const QFontMetrics word(tracked);
    const QFontMetrics plain(m_font);
    return { word.horizontalAdvance(QStringLiteral("VANTREL")) + plain.horizontalAdvance(QStringLiteral("_")),
        plain.height() };
}

void VantrelWordmark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont tracked = m_font;
    tracked.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const QSize hint = sizeHint();
    const int x = (width() - hint.width()) / 2;
    const QFontMetrics metrics(m_font);
    const int baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter.setFont(tracked);
    painter.setPen(VantrelTheme::textPrimary());
    painter.drawText(QPoint(x, baseline), QStringLiteral("VANTREL"));
    const int wordWidth = QFontMetrics(tracked).horizontalAdvance(QStringLiteral("VANTREL"));
    painter.setFont(m_font);
    painter.setPen(VantrelTheme::accent());
    painter.drawText(QPoint(x + wordWidth, baseline), QStringLiteral("_"));
}

} // namespace vantrel
