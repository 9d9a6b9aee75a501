#pragma once
// The main window's root view: the sidebar beside the selected tab's content, the command
// palette over it, the user guide sheet and the window's shortcuts (Ctrl+N a fresh conversation,
// Ctrl+W hides the window, Ctrl+, settings, Ctrl+K the palette, also while a text field has the
// focus). The chat tab shows the home view for a fresh conversation (made afresh each time) and
// the conversation otherwise; the other tabs come from their factories, each made on first use.

#include "Vantrel/MainWindow/VantrelTab.h"

#include "Vantrel/MainWindow/PaletteAction.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QShortcut;
class QStackedWidget;

namespace vantrel {

class CommandPalette;
class UserGuideView;
class VantrelConversationView;
class VantrelHomeView;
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
    VantrelHomeView *homeView() const;

    // Ctrl+K: shows the palette, or closes it when shown.
    void toggleCommandPalette();
    void setCommandPaletteShown(bool shown);
    CommandPalette *commandPalette() const;
    // A click here closes the palette (the dimmed area around it).
    QWidget *paletteDimmer() const { return m_dimmer; }
    void runPaletteAction(PaletteAction action);
    void showUserGuide();
    UserGuideView *userGuide() const;

Q_SIGNALS:
    // Ctrl+W: the window hides (it is not closed).
    void hideRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSelectedTab();
    void addShortcut(const QKeySequence &keys, std::function<void()> action);
    void layoutPalette();

    VantrelMainViewModel &m_model;
    VantrelSidebar *m_sidebar = nullptr;
    QStackedWidget *m_stack = nullptr;
    VantrelConversationView *m_conversation = nullptr;
    QHash<VantrelTab, QWidget *> m_pages;
    QList<QShortcut *> m_shortcuts;
    QPointer<VantrelHomeView> m_home;
    QWidget *m_dimmer = nullptr;
    QPointer<CommandPalette> m_palette;
    QPointer<UserGuideView> m_guide;
};

} // namespace vantrel
