#pragma once
// Loads and saves the gateway's whole configuration, through the gateway first.
//
// Reads go through "config.get", writes through "config.set" with the hash of the
// configuration as last read ("baseHash"). Outside remote mode the local file is the
// fallback, but only when the gateway could not be reached: a gateway that refuses a write
// has its refusal reported and nothing is written. In remote mode a failed load is an error
// and a save after a failed load is refused, so that a fragment can never replace the
// gateway's configuration. Failures are thrown as ConfigStoreError.
//
// Used on the main thread. State lives in a shared block that every running call holds, so
// a call in flight never touches a destroyed store.

#include "Vantrel/Config/ConfigGatewayRequester.h"
#include "Vantrel/Config/VantrelConfigFile.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class ConfigStore
{
public:
    static constexpr int loadTimeoutMs = 8000;
    static constexpr int saveTimeoutMs = 10000;

    ConfigStore(std::shared_ptr<ConfigGatewayRequester> requester, std::function<bool()> isRemoteMode);

    // The app's one store. Until the app wires in its gateway connection and connection
    // mode, it behaves as if the gateway were unreachable in local mode.
    static ConfigStore &shared();
    void configure(std::shared_ptr<ConfigGatewayRequester> requester, std::function<bool()> isRemoteMode);

    // The whole configuration. Outside remote mode it never throws (the file, or an empty
    // root, stands in for an unreachable gateway); in remote mode a failure is thrown.
    QCoro::Task<ConfigRoot> load();
    // Writes the whole configuration; see the class comment for what is thrown when. A caller
    // that edited a configuration it loaded itself passes the hash it was loaded with: that
    // base wins over the store's own, so a configuration changed since then is refused.
    QCoro::Task<void> save(ConfigRoot root, std::optional<QString> baseHash = std::nullopt);

    std::optional<QString> lastHash() const;

private:
    struct State
    {
        std::shared_ptr<ConfigGatewayRequester> requester;
        std::function<bool()> isRemoteMode;
        std::optional<QString> lastHash;
        bool remoteLoadFailed = false;
    };
    struct LoadAttempt
    {
        std::optional<ConfigRoot> root;
        std::optional<ConfigStoreError> error;
    };

    static QCoro::Task<LoadAttempt> loadFromGateway(std::shared_ptr<State> state);
    static QCoro::Task<void> saveToGateway(
        std::shared_ptr<State> state, ConfigRoot root, bool remote, std::optional<QString> baseHash);

    std::shared_ptr<State> m_state;
};

} // namespace vantrel
