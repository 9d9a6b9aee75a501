#pragma once

#include <QColor>
#include <QToolButton>

#include <optional>

namespace vantrel {

// A small icon-only button with a tooltip and a glyph that follows the palette.
class ChatIconButton : public QToolButton
{
    Q_OBJECT
public:
    ChatIconButton(const QString &symbol, int glyphSize, const QString &toolTip, QWidget *parent = nullptr);
    void setSymbol(const QString &symbol, std::optional<QColor> color = std::nullopt);
    void setToolTipText(const QString &toolTip);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    QString m_symbol;
    int m_glyphSize;
    std::optional<QColor> m_color;
};

} // namespace vantrel
