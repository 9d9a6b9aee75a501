#pragma once
// A word-wrapped plain-text label whose words longer than a line break where the line ends: a
// path, an address, a list of folders or a line of code keeps every character in sight at any
// width. A QLabel wraps only between words: its longest word sets its minimum width (widening
// the page under a larger font, whose right side then goes out of sight) or, squeezed, runs
// past its edge and loses its end.
//
// Otherwise a QLabel (font, palette, alignment, margins, accessible text); with
// Qt::TextSelectableByMouse its text is selected with the mouse, copied from its context menu
// and offered as the primary selection, as a QLabel's is. With Qt::RichText its text is HTML,
// drawn as the HTML styles it; with Qt::LinksAccessibleByMouse a click on a link emits
// linkActivated(), and with Qt::LinksAccessibleByKeyboard Tab and Shift+Tab go to each link in
// turn (shown highlighted) before leaving the label, and Enter or Space activates the one the
// keyboard is on. Main thread only.

#include <QLabel>

#include <memory>

class QTextDocument;

namespace vantrel {

class BreakAnywhereLabel : public QLabel
{
    Q_OBJECT
public:
    explicit BreakAnywhereLabel(const QString &text = {}, QWidget *parent = nullptr);
    ~BreakAnywhereLabel() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The selected part of the text (empty without a selection).
    QString selectedPlainText() const;
    // The links of a rich text, in reading order, and the one the keyboard is on (empty: none).
    QStringList links() const;
    QString focusedLink() const;
    // The link under a point of the label (empty: none).
    QString linkAt(const QPoint &point) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The text laid out for `width` pixels of text (cached per text and font).
    QTextDocument &document(qreal width) const;
    // The text's box inside the widget, as the label's margins and alignment place it.
    QRect textRect() const;
    int cursorAt(const QPoint &point) const;
    bool selectable() const;
    bool rich() const;
    struct Link
    {
        int start = 0;
        int end = 0;
        QString href;
    };
    QList<Link> linkRanges() const;

    mutable std::unique_ptr<QTextDocument> m_document;
    mutable QString m_laidText;
    mutable QString m_laidFont;
    mutable Qt::TextFormat m_laidFormat = Qt::PlainText;
    int m_anchor = -1;
    int m_position = -1;
    // The link the keyboard is on (an index into linkRanges()), and the one a press began on.
    int m_focusedLink = -1;
    QString m_pressedLink;
};

} // namespace vantrel
