#pragma once
// The settings host's table of panes. A feature that builds a pane registers a factory for its
// page once at start-up (see App/SettingsPanesRegistration.cpp); the host lists the registered
// pages only, the account page first and then the panes in `SettingsTab` order, with the
// titles and glyphs below. Main thread only.

#include "Vantrel/Support/SettingsTab.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vantrel {

// One page of the settings host: the account page, or the pane of a `SettingsTab`.
struct SettingsPage
{
    std::optional<SettingsTab> tab; // none: the account page

    static SettingsPage account() { return {}; }
    static SettingsPage of(SettingsTab tab) { return { tab }; }
    bool isAccount() const { return !tab; }
    // Where the host lists it: the account page first, then the tabs in their order.
    int position() const { return tab ? int(*tab) + 1 : 0; }
    bool operator==(const SettingsPage &other) const = default;
};

namespace SettingsPaneRegistry {

using Factory = std::function<QWidget *(QWidget *parent)>;

// Replaces the page's factory; an empty one takes the page off the list.
void setFactory(SettingsPage page, Factory factory);
inline void setFactory(SettingsTab tab, Factory factory)
{
    setFactory(SettingsPage::of(tab), std::move(factory));
}
bool hasFactory(SettingsPage page);
// The registered pages, in the host's order.
QList<SettingsPage> registeredPages();
// A new pane for the page (nullptr when none is registered).
QWidget *make(SettingsPage page, QWidget *parent);

// The page's sidebar title and the name of its glyph (SettingsGlyphs).
QString title(SettingsPage page);
QString glyphName(SettingsPage page);

} // namespace SettingsPaneRegistry

} // namespace vantrel
