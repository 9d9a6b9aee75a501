#include "Vantrel/StatusItem/Widgets/NodeMenuRowViews.h"

#include "Vantrel/StatusItem/StatusGlyphs.h"
#include "Vantrel/Support/Widgets/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

QFont scaledFont(const QWidget *w, double factor, QFont::Weight weight)
{
    QFont f = w->font();
    f.setPointSizeF(std::max(7.0, f.pointSizeF() * factor));
    f.setWeight(weight);
    return f;
}

// Callout and caption sizes relative to the menu's font.
QFont calloutFont(const QWidget *w, QFont::Weight weight)
{
    return scaledFont(w, 0.95, weight);
}

QFont nodeCaptionFont(const QWidget *w, QFont::Weight weight = QFont::Normal)
{
    return scaledFont(w, 0.85, weight);
}

void nodeSetColor(QLabel *label, const QColor &color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// `text` cut to `width` at whole words, the cut words replaced by an ellipsis at the end; a word
// is cut only when not even the first fits ("192.0.2....onnected" read as nothing).
QString elidedAtWords(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis(QChar(0x2026));
    QStringList words = text.split(QLatin1Char(' '));
    while (words.size() > 1) {
        words.removeLast();
        // A separator left at the end goes with the word after it.
        while (words.size() > 1 && !words.last().isEmpty() && !words.last().at(0).isLetterOrNumber())
            words.removeLast();
        const QString candidate = words.join(QLatin1Char(' ')) + QLatin1Char(' ') + ellipsis;
        if (metrics.horizontalAdvance(candidate) <= width)
            return candidate;
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

// One line, cut at whole words to its width; the whole text stays as the tooltip.
class WordElidedLabel : public ElidedLabel
{
public:
    WordElidedLabel(const QString &text, QWidget *parent)
        : ElidedLabel(text, Qt::ElideMiddle, parent)
    {
        setToolTip(text);
    }
    QSize minimumSizeHint() const override
    {
        return QSize(std::min(24, QLabel::sizeHint().width()), QLabel::minimumSizeHint().height());
    }

protected:
    QString elided(const QFontMetrics &metrics, int width) const override
    {
        return elidedAtWords(fullText(), metrics, width);
    }
};

void setGlyph(QLabel *label, const QString &symbol, int size, const QColor &color)
{
    const qreal dpr = label->devicePixelRatioF();
    label->setPixmap(QPixmap::fromImage(StatusGlyphs::renderScaled(symbol, size, dpr, color)));
    label->setFixedSize(size, size);
    label->setProperty("glyph", symbol);
}

} // namespace

// ---- AndroidMark ----

AndroidMark::AndroidMark(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void AndroidMark::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void AndroidMark::paintEvent(QPaintEvent *)
{
    const double w = width();
    const double h = height();
    const double rw = 0.92 * w;
    const double rh = 0.68 * h;
    const double radius = 0.18 * std::min(w, h);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawRoundedRect(QRectF((w - rw) / 2, (h - rh) / 2, rw, rh), radius, radius);
}

// ---- NodeMenuRowView ----

NodeMenuRowView::NodeMenuRowView(const NodeInfo &entry, double width, QWidget *parent)
    : HighlightableRow(parent)
    , m_width(std::max(1, int(std::lround(width))))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 8, 12, 8);
    row->setSpacing(10);

    m_iconBox = new QWidget(this);
    m_iconBox->setFixedSize(22, 22);
    auto *iconLayout = new QHBoxLayout(m_iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    if (NodeMenuEntryFormatter::isAndroid(entry)) {
        m_mark = new AndroidMark(m_iconBox);
        iconLayout->addWidget(m_mark);
    } else {
        m_symbol = NodeMenuEntryFormatter::leadingSymbol(entry, &StatusGlyphs::has);
        m_icon = new QLabel(m_iconBox);
        iconLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    }
    row->addWidget(m_iconBox, 0, Qt::AlignVCenter);

    auto *block = new QVBoxLayout();
    block->setSpacing(2);

    auto *first = new QHBoxLayout();
    first->setSpacing(8);
    m_name = new WordElidedLabel(NodeMenuEntryFormatter::primaryName(entry), this);
    m_name->setFont(calloutFont(this, entry.connected.value_or(false) ? QFont::DemiBold : QFont::Normal));
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    first->addWidget(m_name, 1);
    first->addSpacing(8);
    auto *trailing = new QHBoxLayout();
    trailing->setSpacing(6);
    if (const auto platform = NodeMenuEntryFormatter::platformText(entry)) {
        m_platform = new WordElidedLabel(*platform, this);
        m_platform->setFont(nodeCaptionFont(this));
        // The name gives way first: the platform keeps its width while there is room.
        m_platform->setMinimumWidth(
            std::min(m_platform->fontMetrics().horizontalAdvance(*platform) + 2, std::max(40, m_width / 3)));
        m_platform->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        trailing->addWidget(m_platform);
    }
    m_chevron = new QLabel(this);
    m_chevron->setContentsMargins(2, 0, 0, 0);
    trailing->addWidget(m_chevron);
    first->addLayout(trailing);
    block->addLayout(first);

    auto *second = new QHBoxLayout();
    second->setSpacing(8);
    const QString detail = NodeMenuEntryFormatter::detailLeft(entry);
    m_detail = new WordElidedLabel(detail, this);
    m_detail->setFont(nodeCaptionFont(this));
    m_detail->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    second->addWidget(m_detail, 1);
    block->addLayout(second);
    if (const auto versions = NodeMenuEntryFormatter::versionLabels(entry, false); !versions.isEmpty()) {
        const QString text = QStringList(versions).join(QStringLiteral(" \u00b7 "));
        m_versions = new WordElidedLabel(text, this);
        m_versions->setFont(nodeCaptionFont(this));
        // Beside the address while both fit the row; else on a line of their own below it, so
        // that neither is cut (a larger font cut "192.0.2.23 · connected" to "192.0.2....onnected").
        const QFontMetrics metrics = m_versions->fontMetrics();
        const int room = m_width - row->contentsMargins().left() - row->contentsMargins().right() - 22 - row->spacing();
        const bool besides
            = metrics.horizontalAdvance(detail) + second->spacing() + metrics.horizontalAdvance(text) + 4 <= room;
        if (besides) {
            m_versions->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_versions->setMinimumWidth(std::min(metrics.horizontalAdvance(text) + 2, 40));
            m_versions->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            second->addWidget(m_versions);
        } else {
            m_versions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            block->addWidget(m_versions);
        }
    }
    row->addLayout(block, 1);

    setMenuItemHighlighted(false);
}

QSize NodeMenuRowView::sizeHint() const
{
    return QSize(m_width, HighlightableRow::sizeHint().height());
}

void NodeMenuRowView::paintIcons()
{
    const QColor secondary = secondaryColor();
    if (m_mark)
        m_mark->setColor(secondary);
    if (m_icon)
        setGlyph(m_icon, m_symbol, 18, secondary);
    setGlyph(m_chevron, QStringLiteral("chevron.right"), 10, secondary);
}

void NodeMenuRowView::setMenuItemHighlighted(bool highlighted)
{
    HighlightableRow::setMenuItemHighlighted(highlighted);
    nodeSetColor(m_name, primaryColor());
    for (QLabel *label : { m_platform, m_detail, m_versions }) {
        if (label)
            nodeSetColor(label, secondaryColor());
    }
    paintIcons();
}

// ---- NodeMenuMultilineView ----

NodeMenuMultilineView::NodeMenuMultilineView(const QString &label, const QString &value, double width, QWidget *parent)
    : HighlightableRow(parent)
    , m_width(std::max(1, int(std::lround(width))))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 6, 12, 6);
    layout->setSpacing(4);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(label + QLatin1Char(':'));
    m_label->setFont(nodeCaptionFont(this, QFont::DemiBold));
    m_value = new QLabel(this);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setText(value);
    m_value->setFont(nodeCaptionFont(this));
    m_value->setWordWrap(true);
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_label);
    layout->addWidget(m_value);
    setMenuItemHighlighted(false);
}

QSize NodeMenuMultilineView::sizeHint() const
{
    const int height = hasHeightForWidth() ? heightForWidth(m_width) : HighlightableRow::sizeHint().height();
    return QSize(m_width, height);
}

void NodeMenuMultilineView::setMenuItemHighlighted(bool highlighted)
{
    HighlightableRow::setMenuItemHighlighted(highlighted);
    nodeSetColor(m_label, secondaryColor());
    nodeSetColor(m_value, primaryColor());
}

} // namespace vantrel
