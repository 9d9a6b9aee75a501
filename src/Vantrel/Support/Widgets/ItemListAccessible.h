#pragma once
// What a reader gets from a list view (QListView and every class built on it): a list whose
// children are its rows, each read as a list item with its text, place, selection and check
// state. Qt's own item cells call themselves showing whenever their rectangle lies inside their
// view's, even while the view is hidden (a pane not shown, a page behind another), so a reader's
// flat review read lists that were not on screen. A row here shows only while its view is
// visible and the row lies inside the view's viewport.
//
// Made by AppAccessibility's factory; main thread only. A row's interface lives until its row
// goes or the list's interface goes (with its view).

class QAccessibleInterface;
class QListView;

namespace vantrel {

QAccessibleInterface *makeItemListAccessible(QListView *list);

} // namespace vantrel
