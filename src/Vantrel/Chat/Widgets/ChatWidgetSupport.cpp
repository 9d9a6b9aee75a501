#include "Vantrel/Chat/Widgets/ChatWidgetSupport.h"

#include "Vantrel/Chat/ChatTheme.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/TextScale.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QLabel>
#include <QMimeData>

namespace vantrel {

namespace ChatClipboard {
void copyText(const QString &text)
{
    auto *mime = new QMimeData;
    mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
}
} // namespace ChatClipboard

namespace ChatColors {
QColor label(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}
// The label faded, as far as the surfaces it is drawn on let it stay readable: secondary text
// 4.5:1, tertiary glyphs and hints 3:1.
namespace {
QColor readable(const QWidget *widget, double alpha, double ratio)
{
    QColor c = label(widget);
    c.setAlphaF(float(alpha));
    const QPalette &palette = widget->palette();
    // On the window, a card, the material under the composer and the cards, and the fields and
    // button faces the style draws (an icon on a tool button).
    const QColor window = palette.color(QPalette::Window);
    return ReadableColors::onBackgrounds(c,
        { window, ReadableColors::cardShade(palette), ReadableColors::over(material(widget, true), window),
            ReadableColors::over(material(widget), window), palette.color(QPalette::Base),
            palette.color(QPalette::Button) },
        ratio);
}
} // namespace
QColor secondary(const QWidget *widget)
{
    return readable(widget, 0.62, ReadableColors::textRatio);
}
QColor tertiary(const QWidget *widget)
{
    // Past 3:1: its glyphs also sit on hover fills and fields a shade off the surfaces above.
    return readable(widget, 0.38, ReadableColors::largeTextRatio + 0.5);
}
QColor hint(const QWidget *widget)
{
    // A placeholder is read before anything is typed: the tertiary look, deepened to 4.5:1.
    return readable(widget, 0.38, ReadableColors::textRatio);
}
QColor accent(const QWidget *widget)
{
    return widget->palette().color(QPalette::Highlight);
}
QColor material(const QWidget *widget, bool thin)
{
    const bool dark = ReadableColors::isDark(widget->palette());
    if (dark)
        return ChatTheme::white(thin ? 0.2 : 0.16, 0.97);
    return ChatTheme::white(thin ? 0.93 : 0.97, 0.97);
}
} // namespace ChatColors

namespace ChatText {

QFont pixelFont(int pixels, QFont::Weight weight, bool italic)
{
    QFont font = QApplication::font();
    // Larger with a larger desktop font.
    font.setPixelSize(TextScale::pixels(pixels));
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

QFont monoFont(int pixels)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(TextScale::pixels(pixels));
    return font;
}

namespace {

// What a text label's size hints follow: its text and everything it is laid out and framed by.
struct LabelHintsKey
{
    QString text;
    QFont font;
    int format = 0;
    int alignment = 0;
    int interaction = 0;
    int direction = 0;
    int indent = 0;
    int margin = 0;
    int frameWidth = 0;
    QMargins contentsMargins;
    QSize minimumSize;
    QSize maximumSize;
    int dpiX = 0;
    int dpiY = 0;
    const QStyle *style = nullptr;
    bool operator==(const LabelHintsKey &) const = default;
};

size_t qHash(const LabelHintsKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.alignment, key.interaction, key.maximumSize.width());
}

// A label that works out its height for a width once per text, font and width. A selectable
// wrapped label lays its text out again whenever it is asked, and the list's layouts ask a row's
// labels several times over while they build, measure and show it.
class ChatLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override { return hints().first; }
    QSize minimumSizeHint() const override { return hints().second; }

    int heightForWidth(int width) const override
    {
        if (text() != m_text || font() != m_font || wordWrap() != m_wordWrap || contentsMargins() != m_margins) {
            m_heights.clear();
            m_text = text();
            m_font = font();
            m_wordWrap = wordWrap();
            m_margins = contentsMargins();
        }
        if (const auto it = m_heights.constFind(width); it != m_heights.constEnd())
            return *it;
        const int height = QLabel::heightForWidth(width);
        if (m_heights.size() > 16)
            m_heights.clear();
        m_heights.insert(width, height);
        return height;
    }

private:
    // A label's first size hints cost several layouts of its text (a wrapped one is tried at a
    // few widths, at its widest and at its narrowest), and the cards of a chat repeat their
    // titles and tool lines row after row: labels alike share what the first worked out.
    std::pair<QSize, QSize> hints() const
    {
        ensurePolished();
        const LabelHintsKey key { text(), font(), int(textFormat()), int(alignment() | (wordWrap() ? 0x10000 : 0)),
            int(textInteractionFlags()), int(layoutDirection()), indent(), margin(), frameWidth(), contentsMargins(),
            minimumSize(), maximumSize(), logicalDpiX(), logicalDpiY(), style() };
        static QHash<LabelHintsKey, std::pair<QSize, QSize>> shared;
        if (const auto it = shared.constFind(key); it != shared.constEnd())
            return *it;
        const std::pair<QSize, QSize> hints { QLabel::sizeHint(), QLabel::minimumSizeHint() };
        if (shared.size() > 256)
            shared.clear();
        shared.insert(key, hints);
        return hints;
    }

    mutable QHash<int, int> m_heights;
    mutable QString m_text;
    mutable QFont m_font;
    mutable bool m_wordWrap = false;
    mutable QMargins m_margins;
};

QLabel *labelInParentColour(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new ChatLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

} // namespace

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    QLabel *label = labelInParentColour(text, font, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QLabel *rowLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    if (!parent || ChatColors::label(parent) != color)
        return plainLabel(text, font, color, parent);
    return labelInParentColour(text, font, parent);
}

} // namespace ChatText

} // namespace vantrel
