#pragma once
// The content of the main window's history, tasks and settings tabs comes from factories that
// the features behind them register; a tab without one shows a quiet placeholder.

#include "Vantrel/MainWindow/VantrelTab.h"

#include <QWidget>

#include <functional>

namespace vantrel::MainWindowTabContent {

using Factory = std::function<QWidget *(QWidget *parent)>;

// Replaces the tab's factory (an empty one brings the placeholder back).
void setFactory(VantrelTab tab, Factory factory);
bool hasFactory(VantrelTab tab);
// The tab's content, or the placeholder (object name "tabPlaceholder").
QWidget *make(VantrelTab tab, QWidget *parent);
QWidget *makePlaceholder(const QString &title, const QString &text, QWidget *parent);

} // namespace vantrel::MainWindowTabContent
