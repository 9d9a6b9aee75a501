#pragma once
// The texts of the voice settings' test card for each test state.

#include "VoiceWakeTestState.h"

#include <optional>

namespace vantrel::VoiceWakeTestCardCopy {

struct Copy
{
    QString title;
    std::optional<QString> detail;
    bool operator==(const Copy &) const = default;
};

Copy make(
    const VoiceWakeTestState &state, const QString &primaryTrigger, const std::optional<QString> &triggerSoundLabel);

} // namespace vantrel::VoiceWakeTestCardCopy
