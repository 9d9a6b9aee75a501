#include "Vantrel/Support/Widgets/BesideOrBelowLayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace vantrel {

BesideOrBelowLayout::BesideOrBelowLayout(QWidget *parent)
    : QLayout(parent)
{
}

BesideOrBelowLayout::~BesideOrBelowLayout()
{
    for (QLayoutItem *item : m_items)
        delete item;
}

void BesideOrBelowLayout::addItem(QLayoutItem *item)
{
    for (QLayoutItem *&slot : m_items) {
        if (!slot) {
            slot = item;
            invalidate();
            return;
        }
    }
    qWarning("BesideOrBelowLayout holds two items; a third is dropped");
    delete item;
}

int BesideOrBelowLayout::count() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](QLayoutItem *item) { return item != nullptr; }));
}

QLayoutItem *BesideOrBelowLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)] : nullptr;
}

QLayoutItem *BesideOrBelowLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *taken = m_items[size_t(index)];
    if (index == 0)
        m_items = { m_items[1], nullptr };
    else
        m_items[1] = nullptr;
    invalidate();
    return taken;
}

QList<QLayoutItem *> BesideOrBelowLayout::shown() const
{
    QList<QLayoutItem *> items;
    for (QLayoutItem *item : m_items) {
        if (item && !item->isEmpty())
            items.append(item);
    }
    return items;
}

int BesideOrBelowLayout::gap() const
{
    if (spacing() >= 0)
        return spacing();
    const QWidget *owner = parentWidget();
    return owner ? owner->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, owner) : 6;
}

QSize BesideOrBelowLayout::sizeHint() const
{
    const QList<QLayoutItem *> items = shown();
    QSize hint(0, 0);
    for (QLayoutItem *item : items) {
        const QSize size = item->sizeHint();
        hint.setWidth(hint.width() + size.width());
        hint.setHeight(std::max(hint.height(), size.height()));
    }
    if (items.size() == 2)
        hint.rwidth() += gap();
    const QMargins margins = contentsMargins();
    return hint.grownBy(margins);
}

QSize BesideOrBelowLayout::minimumSize() const
{
    // Below each other: as wide as the wider, as high as the two.
    const QList<QLayoutItem *> items = shown();
    QSize least(0, 0);
    for (QLayoutItem *item : items) {
        const QSize size = item->minimumSize();
        least.setWidth(std::max(least.width(), size.width()));
        least.setHeight(least.height() + item->sizeHint().height());
    }
    if (items.size() == 2)
        least.rheight() += gap();
    return least.grownBy(contentsMargins());
}

bool BesideOrBelowLayout::besideAt(int width) const
{
    return sizeHint().width() <= width;
}

int BesideOrBelowLayout::heightForWidth(int width) const
{
    if (besideAt(width))
        return sizeHint().height();
    const QList<QLayoutItem *> items = shown();
    int height = 0;
    for (QLayoutItem *item : items)
        height += item->sizeHint().height();
    if (items.size() == 2)
        height += gap();
    const QMargins margins = contentsMargins();
    return height + margins.top() + margins.bottom();
}

void BesideOrBelowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const bool beside = besideAt(rect.width());
    const int lineHeight = sizeHint().height() - margins.top() - margins.bottom();
    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    int x = area.left();
    int y = area.top();
    const QList<QLayoutItem *> items = shown();
    for (QLayoutItem *item : items) {
        const QSize size = item->sizeHint();
        if (beside && m_secondAtTrailingEdge && item == items.last() && items.size() == 2)
            x = std::max(x, area.right() + 1 - size.width());
        const int width = std::min(size.width(), area.right() + 1 - x);
        const QRect place = beside ? QRect(x, y + (lineHeight - size.height()) / 2, width, size.height())
                                   : QRect(x, y, width, size.height());
        item->setGeometry(QStyle::visualRect(direction, area, place));
        if (beside)
            x += width + gap();
        else
            y += size.height() + gap();
    }
}

} // namespace vantrel
