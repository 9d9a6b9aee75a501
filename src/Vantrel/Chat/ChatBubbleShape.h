#pragma once
// The outline of a message bubble: a rounded rectangle, with a small curved tail on the
// sender's side in the onboarding style. Pure geometry.

#include <QPainterPath>
#include <QRectF>

namespace vantrel {

struct ChatBubbleShape
{
    enum class Tail { left, right, none };

    double cornerRadius = 20;
    Tail tail = Tail::none;
    double insetAmount = 0;
    double tailWidth = 7;
    double tailBaseHeight = 9;

    ChatBubbleShape inset(double amount) const
    {
        ChatBubbleShape copy = *this;
        copy.insetAmount += amount;
        return copy;
    }

    QPainterPath path(const QRectF &rect) const;

    // The tail's heights for an inset rectangle (y grows downward).
    struct TailGeometry
    {
        double baseY;
        double baseH;
        double topY;
        double midY;
    };
    TailGeometry tailGeometry(const QRectF &inset) const;
};

} // namespace vantrel
