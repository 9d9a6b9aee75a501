#pragma once

#include <QWidget>

namespace vantrel {

// Translucent rounded card around a tool call or result.
class ChatCardFrame : public QWidget
{
    Q_OBJECT
public:
    explicit ChatCardFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    // `text` faded to `opacity` for a detail line of a card in an assistant's bubble, only as far
    // as 4.5:1 on the card's fill over that bubble allows.
    QColor fadedOnCard(const QColor &text, double opacity) const;
};

} // namespace vantrel
