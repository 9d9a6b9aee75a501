#pragma once
// The logic of the permission list's "Grant" buttons, kept out of the view.
//
// handle(): at most one request at a time (a second press while one is in flight is
// ignored); ensures the capability interactively; opens its settings page when it is still
// refused; then refreshes the status four times over about three seconds (pauses of 0.3 s,
// 0.9 s, 1.8 s) so late changes show up.
//
// Main thread.

#include "PermissionStatus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace vantrel {

class PermissionGrantFlow : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        std::function<QCoro::Task<PermissionStatusMap>(QList<Capability>, bool)> ensure;
        std::function<void(Capability)> openSettings;
        std::function<QCoro::Task<void>()> refresh;
        std::function<QCoro::Task<void>(int ms)> sleep;
        QList<int> pausesMs { 300, 900, 1800 };
    };
    // The shared permission manager, the desktop's settings pages and real sleeps.
    static Dependencies live(std::function<QCoro::Task<void>()> refresh);

    explicit PermissionGrantFlow(Dependencies dependencies, QObject *parent = nullptr);

    std::optional<Capability> pendingCapability() const { return m_pending; }
    QCoro::Task<void> handle(Capability capability);
    QCoro::Task<void> refreshStatusTransitions();
    QCoro::Task<void> refreshOnce();

Q_SIGNALS:
    void pendingCapabilityChanged();

private:
    void setPending(std::optional<Capability> capability);

    Dependencies m_deps;
    std::optional<Capability> m_pending;
};

} // namespace vantrel
