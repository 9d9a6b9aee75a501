#pragma once
// The user's default instruction for shared content, in the shared suite
// "group.ai.vantrel.shared". Unreadable values read as the built-in default.

#include <QString>

#include <optional>

namespace vantrel::ShareToAgentSettings {

inline constexpr char suiteName[] = "group.ai.vantrel.shared";
inline constexpr char defaultInstructionKey[] = "share.defaultInstruction";
inline constexpr char builtInInstruction[] = "Please help me with this.";

QString loadDefaultInstruction();
// Stores the trimmed text; a blank or absent one removes the key. The error's text when the
// file could not be written (the change then lasts only for this run), nothing on success.
std::optional<QString> saveDefaultInstruction(const std::optional<QString> &instruction);

} // namespace vantrel::ShareToAgentSettings
