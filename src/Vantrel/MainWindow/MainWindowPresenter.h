#pragma once
// What the rest of the app sees of the main window controller (a view): show it on a
// conversation, hide it, the window itself and the conversation it shows. The controller
// installs itself as the shared instance.

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QWindow;

namespace vantrel {

class MainWindowPresenter
{
public:
    virtual ~MainWindowPresenter() = default;

    // Shows the window when the account and onboarding allow it (else routes to onboarding):
    // on `sessionKey`, on a fresh conversation (`resetToChat`), or as it was.
    virtual void show(const std::optional<QString> &sessionKey, bool resetToChat) = 0;
    // Hides the window without closing it.
    virtual void orderOut() = 0;
    // The main window; none until the first allowed show.
    virtual QWindow *window() const = 0;
    // The shown conversation's session key while the window is visible.
    virtual std::optional<QString> visibleSessionKey() const = 0;
    // Puts a message into the main window's chat and sends it; nothing before the first show.
    virtual void injectAndSend(const QString &message) = 0;

    // The window's first content size for a screen's available area (none: no screen):
    // 75 % of its width and 80 % of its height, at least 960 × 680.
    static QSize contentSize(const std::optional<QRect> &availableArea);
    static constexpr QSize minimumSize { 1050, 700 };
    // Where the window's geometry is kept.
    static inline const QString geometryDefaultsKey = QStringLiteral("VantrelMainWindow");
};

} // namespace vantrel
