#pragma once
// What a reader gets from a web view: the view, and under it the page's document while the view
// is visible. The web engine builds the document's tree from the page alone: its root and every
// node in it call themselves showing whatever their view does, so a page in a chat row scrolled
// away, on a page of a stack not shown or in a hidden window was read as on screen (and telling
// the page it is hidden, or freezing it, changes none of that). Here the view lists the document
// only while it is visible; a reader that walks down from the window meets no page that is not
// on screen, and meets it again, unchanged, once its view shows.
//
// keepHiddenPagesUnread() is called once for each web view, as soon as it is made (before a
// reader can have asked for it): the engine's own interface for the view stays registered
// beside this one and answers for the document, and goes with it. Qt's cache answers for an
// object with the interface registered for it last (a debug build of Qt asserts on a second
// one; release builds, which the app ships on, do not). Main thread only.

class QWidget;

namespace vantrel {

void keepHiddenPagesUnread(QWidget *webView);

} // namespace vantrel
