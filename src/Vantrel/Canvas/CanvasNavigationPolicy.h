#pragma once
// What a canvas web view does with a navigation: load it, hand a deep link to the app, give a
// mail link to the system, or refuse it. Plain code; the web page asks it for every request.
//
// - "vantrel:" deep links run only when they come from a canvas page's main frame;
// - canvas, http, https, about, blob, data and javascript URLs load in the panel;
// - file URLs load only inside the canvas root (what the canvas itself was asked to show);
// - "mailto:" goes to the system opener; every other scheme is refused (and logged).

#include <QString>
#include <QUrl>

namespace vantrel::CanvasNavigationPolicy {

enum class Decision { allow, cancel, deepLink, openExternally };

Decision decide(const QUrl &url, const QUrl &currentPage, bool isMainFrame, const QString &canvasRoot);

} // namespace vantrel::CanvasNavigationPolicy
