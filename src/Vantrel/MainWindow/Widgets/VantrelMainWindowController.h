#pragma once
// The one main window: made at the first allowed show with its view model and root view. Its
// close button (and Ctrl+W) hide it; the conversation and tab come back unchanged with the next
// show. The view model lives for the life of the process; the window and its views are destroyed
// once they have stayed hidden a few seconds (a tray app spends most of its life with no window,
// and the views are cheap to rebuild from the model). It is dark whatever the desktop's theme.
// The geometry is kept in the user defaults under "VantrelMainWindow" and pulled back onto a
// screen when restored.

#include "Vantrel/MainWindow/MainWindowPresenter.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class UserDefaults;
class VantrelMainView;
class VantrelMainViewModel;

class VantrelMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit VantrelMainWindow(QWidget *parent = nullptr);

Q_SIGNALS:
    void shown();
    void hidden();
    void geometryChangedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

class VantrelMainWindowController : public QObject, public MainWindowPresenter
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // The window's model; a live one over the shared gateway connection when empty.
        std::function<std::unique_ptr<VantrelMainViewModel>()> makeModel;
        // Where the geometry is kept; the standard defaults when empty.
        std::shared_ptr<UserDefaults> defaults;
        // How long a hidden window is kept before it is destroyed; 5 s when empty.
        std::optional<std::chrono::milliseconds> releaseDelay;
    };

    explicit VantrelMainWindowController(Dependencies dependencies = {}, QObject *parent = nullptr);
    ~VantrelMainWindowController() override;

    void show(const std::optional<QString> &sessionKey, bool resetToChat) override;
    void orderOut() override;
    QWindow *window() const override;
    std::optional<QString> visibleSessionKey() const override;
    void injectAndSend(const QString &message) override;

    VantrelMainWindow *mainWindow() const { return m_window; }
    VantrelMainViewModel *rootModel() const { return m_model.get(); }
    VantrelMainView *mainView() const { return m_view; }

    // The main window over a view of `model`, as the controller makes it: its minimum size, its
    // first size for the primary screen and its place centred on that screen.
    static VantrelMainWindow *makeWindow(VantrelMainViewModel &model);

    // Writes the window's geometry now (it is also written when the window hides or moves).
    void saveGeometry();

private:
    void createWindow();
    void bringToFront();
    void reportVisibleSession();
    void releaseHiddenWindow();

    Dependencies m_deps;
    std::unique_ptr<VantrelMainViewModel> m_model;
    QPointer<VantrelMainWindow> m_window;
    VantrelMainView *m_view = nullptr;
    bool m_restoring = false;
    // Moves and resizes are written once they settle.
    QTimer m_saveTimer;
    QTimer m_releaseTimer;
};

} // namespace vantrel
