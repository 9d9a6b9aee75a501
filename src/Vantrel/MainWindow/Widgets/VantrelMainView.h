#pragma once
// The main window's root view: the sidebar beside the selected tab's content, and the window's
// shortcuts (Ctrl+N a fresh conversation, Ctrl+W hides the window, Ctrl+, settings). The chat
// tab shows the conversation; the other tabs come from their factories, each made on first use.

#include "Vantrel/MainWindow/VantrelTab.h"

#include <QHash>
#include <QWidget>

class QShortcut;
class QStackedWidget;

namespace vantrel {

class VantrelConversationView;
class VantrelMainViewModel;
class VantrelSidebar;

class VantrelMainView : public QWidget
{
    Q_OBJECT
public:
    explicit VantrelMainView(VantrelMainViewModel &model, QWidget *parent = nullptr);
    ~VantrelMainView() override;

    VantrelMainViewModel &model() const { return m_model; }
    VantrelSidebar *sidebar() const { return m_sidebar; }
    VantrelConversationView *conversation() const { return m_conversation; }
    QWidget *currentContent() const;
    // "chat-home", "chat-active", "history", "tasks" or "settings".
    QString contentID() const;
    QShortcut *shortcut(const QString &keys) const;

Q_SIGNALS:
    // Ctrl+W: the window hides (it is not closed).
    void hideRequested();
    void userGuideRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showSelectedTab();
    void addShortcut(const QKeySequence &keys, std::function<void()> action);

    VantrelMainViewModel &m_model;
    VantrelSidebar *m_sidebar = nullptr;
    QStackedWidget *m_stack = nullptr;
    VantrelConversationView *m_conversation = nullptr;
    QHash<VantrelTab, QWidget *> m_pages;
    QList<QShortcut *> m_shortcuts;
};

} // namespace vantrel
