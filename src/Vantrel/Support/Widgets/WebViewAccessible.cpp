#include "Vantrel/Support/Widgets/WebViewAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vantrel {

namespace {

class WebViewAccessible : public QAccessibleWidget
{
public:
    WebViewAccessible(QWidget *view, QAccessible::Id engine)
        : QAccessibleWidget(view)
        , m_engine(engine)
    {
    }

    // The engine's interface is ours to end: Qt's cache maps the view to this one now.
    ~WebViewAccessible() override { QAccessible::deleteAccessibleInterface(m_engine); }

    int childCount() const override { return document() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override { return index == 0 ? document() : nullptr; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const QAccessibleInterface *page = document();
        return page && child == page ? 0 : -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        if (QAccessibleInterface *page = document()) {
            if (QAccessibleInterface *focused = page->focusChild())
                return focused;
        }
        return const_cast<WebViewAccessible *>(this);
    }

private:
    QAccessibleInterface *document() const
    {
        // Hidden by itself, by a widget above it or with its window.
        if (!isValid() || !widget()->isVisible())
            return nullptr;
        QAccessibleInterface *engine = QAccessible::accessibleInterface(m_engine);
        return engine ? engine->child(0) : nullptr;
    }

    QAccessible::Id m_engine;
};

} // namespace

void keepHiddenPagesUnread(QWidget *webView)
{
    // The engine's interface is made first (its factory is asked before any other for a web
    // view); registering this one after it makes Qt answer with this one for the view (the
    // engine's widget inside the view asks it for its children too), while the engine's stays
    // reachable by its id for the document.
    QAccessibleInterface *engine = QAccessible::queryAccessibleInterface(webView);
    if (!engine || dynamic_cast<WebViewAccessible *>(engine))
        return;
    QAccessible::registerAccessibleInterface(new WebViewAccessible(webView, QAccessible::uniqueId(engine)));
}

} // namespace vantrel
