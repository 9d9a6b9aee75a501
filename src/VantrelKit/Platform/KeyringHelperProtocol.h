#pragma once
// What the app and its keyring helper (vantrel-keyring) agree on. The helper does one
// operation on the Secret Service and ends:
//   vantrel-keyring load <service> <account>    the secret on standard output
//   vantrel-keyring add <service> <account>     the secret on standard input
//   vantrel-keyring delete <service> <account>
// and tells how it went by its exit status alone. Anything else the app sees (no helper, a
// crash, an unknown status, too much output, no end in time) counts as no keyring.

#include <QString>

namespace vantrel::KeyringHelperProtocol {

// The helper's file name, beside the app or in its installed plugin folder.
inline constexpr const char *programName = "vantrel-keyring";

inline constexpr QLatin1StringView load { "load" };
inline constexpr QLatin1StringView add { "add" };
inline constexpr QLatin1StringView remove { "delete" };

enum Status : int {
    done = 0, // loaded (the secret follows), added, deleted
    notFound = 1, // no such item; for add, an item exists already
    failed = 2, // the keyring answered but refused
    noKeyring = 3, // no keyring answered in time
    locked = 4, // the keyring is locked and was not unlocked: nothing was read or changed
    usage = 64,
};

// The largest secret either way; the app's are tokens and keys of a few KiB at most.
inline constexpr qsizetype secretCap = 1024 * 1024;

} // namespace vantrel::KeyringHelperProtocol
