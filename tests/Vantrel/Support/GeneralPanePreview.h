#pragma once
// The General settings pane as a preview, for tests and screenshots: nothing reaches the
// gateway, the remote check finds it disconnected, and discovery browses with a fake that
// finds nothing.

#include "Vantrel/GeneralPane/Widgets/GeneralSettings.h"
#include "VantrelDiscovery/GatewayDiscoveryModel.h"
#include "VantrelKit/Platform/FakeDnsServiceBrowser.h"

#include <memory>

namespace vantrel::test {

inline GeneralSettings::Dependencies generalPanePreview(
    AppState &state, AuthStore &auth, std::shared_ptr<UserDefaults> defaults)
{
    GeneralSettings::Dependencies deps;
    deps.model.state = &state;
    deps.model.auth = &auth;
    deps.model.defaults = std::move(defaults);
    deps.model.isPreview = true;
    deps.model.probe = []() -> QCoro::Task<RemoteGatewayProbeResult> {
        co_return RemoteGatewayProbeResult::failed(QStringLiteral("Disconnected"));
    };
    deps.makeDiscovery = [] {
        GatewayDiscoveryOptions options;
        options.browserFactory = [] { return std::make_unique<FakeDnsServiceBrowser>(); };
        options.wideAreaDomain = [] { return std::optional<QString>(); };
        return std::make_unique<GatewayDiscoveryModel>(options);
    };
    return deps;
}

} // namespace vantrel::test
