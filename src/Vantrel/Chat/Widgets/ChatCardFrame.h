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
};

} // namespace vantrel
