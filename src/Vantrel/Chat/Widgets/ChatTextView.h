#pragma once

#include "Vantrel/Chat/Widgets/ChatViewEnvironment.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "VantrelChatUI/ChatMarkdownRenderer.h"

#include <QFont>
#include <QHash>
#include <QPalette>
#include <QTextBrowser>
#include <QWidget>

#include <memory>

namespace vantrel {

// A read-only view of a rendered Markdown (or plain) text that is exactly as tall as its text
// for the width it gets, and no wider than its text needs. Links act only on a click.
//
// The list builds many of these while it scrolls, so the view paints its document itself; the
// text browser that selects text and follows links is put over it only once the pointer comes
// over the text (or a press reaches it), and kept from then on. A screen reader reads the text
// as the view's own until the browser is there, and from the browser after.
class ChatTextView : public QWidget, public PaintedText
{
    Q_OBJECT
public:
    explicit ChatTextView(const ChatViewEnvironment *environment, QWidget *parent = nullptr);
    ~ChatTextView() override;

    void setMarkdown(const QString &text, chat::ChatMarkdownContext context, chat::ChatMarkdownVariant variant,
        const QFont &font, const QColor &color);
    void setPlain(const QString &text, const QFont &font, const QColor &color);
    // The widest the view should become.
    void setMaximumTextWidth(int width);
    // Whether the view takes all the width it gets (its size hint then needs no layout of the
    // document at another width), as a streaming reply does.
    void setFillsWidth(bool fills);

    QTextDocument *document() const;
    QString readableText() const override;
    QString toPlainText() const { return m_document ? m_document->toPlainText() : QString(); }
    // The text browser over the text, once made (selection, links, copying).
    QTextBrowser *interactiveView() const { return m_browser; }
    // Makes the text browser now (the pointer came over the text).
    QTextBrowser *makeInteractive();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void adopt(std::unique_ptr<QTextDocument> document, const QFont &font, const QColor &color);
    int measure(int width) const;
    // Whether the document laid out at the widest width shows as it would at `width`.
    bool laysOutAsAtWidest(int width) const;
    static bool narrowsAlike(const QTextDocument &document);
    void forwardMouse(QMouseEvent *event);

    const ChatViewEnvironment *m_environment;
    mutable QTextDocument *m_document = nullptr;
    QTextBrowser *m_browser = nullptr;
    int m_maxTextWidth = 536;
    bool m_fillsWidth = false;
    QColor m_textColor; // of text the document leaves uncoloured
    QPalette m_paintPalette; // this widget's palette with that colour as Text
    qint64 m_paintPaletteKey = 0;
    mutable QHash<int, int> m_heights; // width -> height of the current document
    mutable int m_idealWidth = -1;
    // Its lines break and sit the same at any width from the ideal one to the widest.
    mutable bool m_narrowsAlike = false;
};

} // namespace vantrel
