#pragma once
// A small badge of the settings panes: its text, semibold and small, in a tint colour on a
// capsule of the same tint faded (12 % by default). The text is always plain text.

#include <QColor>
#include <QWidget>

class QPainter;

namespace vantrel {

class StatusPill : public QWidget
{
    Q_OBJECT
public:
    explicit StatusPill(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setTint(const QColor &tint);
    QColor tint() const { return m_tint; }
    // How strongly the capsule shows the tint, 0 to 1.
    void setFillOpacity(double opacity);

    // The same pill drawn without a widget (list delegates): its size for a text in a widget
    // of font `font`, and the pill painted into `rect`.
    static QSize sizeFor(const QString &text, const QFont &font);
    static void paintPill(QPainter *painter, const QRect &rect, const QString &text, const QColor &tint,
        const QFont &font, double fillOpacity = 0.12);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static QFont pillFont(const QFont &font);

    QString m_text;
    QColor m_tint;
    double m_fillOpacity = 0.12;
};

} // namespace vantrel
