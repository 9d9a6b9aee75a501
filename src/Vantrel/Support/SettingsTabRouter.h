#pragma once
// How a part of the app asks for a settings pane. `pending` keeps the pane last asked for (the
// host selects it when it is shown); `vantrelSelectSettingsTab` tells a host that is already
// shown. `request()` does both the requesting side's way: pending first, then the caller
// brings up the settings, then, one turn of the event loop later, the signal.
//
// `SettingsWindowOpener` keeps the action that opens the settings, last one handed over wins;
// the composition root makes it beside the router.
// Main thread only.

#include "Vantrel/Support/SettingsTab.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vantrel {

class SettingsTabRouter : public QObject
{
    Q_OBJECT
public:
    explicit SettingsTabRouter(QObject *parent = nullptr);

    // The process-wide router, which the app installs.
    static SettingsTabRouter &shared();

    const std::optional<SettingsTab> &pending() const { return m_pending; }
    void setPending(SettingsTab tab)
    {
        m_pending = tab;
        ++m_pendingSerial;
    }
    // Counts the writes of `pending`, so a host honours each request once.
    quint64 pendingSerial() const { return m_pendingSerial; }

    // Sets `pending`, runs `bringUpSettings` (may be empty), then posts the signal on the next
    // turn of the event loop.
    void request(SettingsTab tab, const std::function<void()> &bringUpSettings);

Q_SIGNALS:
    void vantrelSelectSettingsTab(vantrel::SettingsTab tab);

private:
    std::optional<SettingsTab> m_pending;
    quint64 m_pendingSerial = 0;
};

class SettingsWindowOpener
{
public:
    static SettingsWindowOpener &shared();

    // Keeps `action`, replacing any earlier one.
    void registerAction(std::function<void()> action) { m_openSettingsAction = std::move(action); }
    bool hasAction() const { return bool(m_openSettingsAction); }

private:
    std::function<void()> m_openSettingsAction;
};

} // namespace vantrel
