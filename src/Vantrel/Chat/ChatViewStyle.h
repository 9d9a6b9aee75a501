#pragma once
// How a host wants its chat drawn. Only `onboarding` changes the bubbles (tails, colours,
// border, shadow); `onboarding` and `panel` reduce the composer to its text area and the
// send or stop button.

namespace vantrel {

enum class ChatViewStyle { standard, onboarding, panel };

} // namespace vantrel
