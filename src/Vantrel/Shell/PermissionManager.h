#pragma once
// Whether the app may use each desktop capability, asked without prompting: one backend per
// capability (Platform), fakes in tests. Capabilities without a backend count as not granted.

#include "Vantrel/Platform/PermissionBackend.h"
#include "Vantrel/Shell/SystemSettingsURLSupport.h"

#include <QList>
#include <QObject>

#include <map>

namespace vantrel {

class PermissionManager : public QObject
{
    Q_OBJECT
public:
    using Backends = std::map<SystemSettingsURLSupport::Capability, std::unique_ptr<PermissionBackend>>;
    explicit PermissionManager(Backends backends, QObject *parent = nullptr);
    static Backends linuxBackends();
    static PermissionManager &shared();

    QCoro::Task<std::map<SystemSettingsURLSupport::Capability, bool>> status(
        QList<SystemSettingsURLSupport::Capability> capabilities);

private:
    Backends m_backends;
};

} // namespace vantrel
