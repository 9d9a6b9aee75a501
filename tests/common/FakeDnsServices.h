#pragma once
// DNS-SD browsing and resolving that a test (or a screenshot) drives: discovery options whose
// browsers and resolvers are fakes, each kept here in the order the model made it.

#include "VantrelDiscovery/GatewayDiscoveryModel.h"
#include "VantrelKit/Platform/FakeDnsServiceBrowser.h"
#include "VantrelKit/Platform/FakeDnsServiceResolver.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

namespace vantrel::test {

struct FakeDnsServices
{
    QList<QPointer<FakeDnsServiceBrowser>> browsers;
    QList<QPointer<FakeDnsServiceResolver>> resolvers;

    // Fake browsers and resolvers, no wide-area domain. This object outlives the model.
    GatewayDiscoveryOptions options()
    {
        GatewayDiscoveryOptions options;
        options.browserFactory = [this] {
            auto browser = std::make_unique<FakeDnsServiceBrowser>();
            browsers.append(browser.get());
            return browser;
        };
        options.resolverFactory = [this] {
            auto resolver = std::make_unique<FakeDnsServiceResolver>();
            resolvers.append(resolver.get());
            return resolver;
        };
        options.wideAreaDomain = [] { return std::optional<QString>(); };
        return options;
    }
};

} // namespace vantrel::test
