#pragma once
// The configuration form's reads and writes on the channels store's one draft.

#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/ChannelsPane/ConfigFormModel.h"

namespace vantrel {

class ChannelsStoreDraftAccess final : public ConfigDraftAccess
{
public:
    explicit ChannelsStoreDraftAccess(ChannelsStore *store)
        : m_store(store)
    {
    }
    std::optional<protocol::AnyCodable> configValue(const ConfigPath &path) const override
    {
        return m_store->configValue(path);
    }
    void updateConfigValue(const ConfigPath &path, const std::optional<protocol::AnyCodable> &value) override
    {
        m_store->updateConfigValue(path, value);
    }
    const ConfigUiHints &configUiHints() const override { return m_store->configUiHints(); }

private:
    ChannelsStore *m_store;
};

} // namespace vantrel
