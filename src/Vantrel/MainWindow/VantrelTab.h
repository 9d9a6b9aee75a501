#pragma once
// The main window's tabs, in the sidebar's order, with their fixed titles, tooltips and raw
// values (the raw value is how other parts name a tab).

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

enum class VantrelTab { chat, history, tasks, settings };

const QList<VantrelTab> &allVantrelTabs();
QString vantrelTabRawValue(VantrelTab tab);
QString vantrelTabTitle(VantrelTab tab);
QString vantrelTabTooltip(VantrelTab tab);
// Exactly one of the four raw values (case-sensitive); none for any other text.
std::optional<VantrelTab> vantrelTabFromRawValue(const QString &raw);

} // namespace vantrel
