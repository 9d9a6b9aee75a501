#pragma once
// The one private folder for temporary capture files: "vantrel-capture-<user id>" in the
// temporary folder, mode 0700, owned by this user (a folder someone else made there is
// refused, never used). Files get unique names ("vantrel-screen-record-<UUID>.mp4") and
// mode 0600 once written; whoever reads one deletes it.

#include <QString>

#include <optional>

namespace vantrel::CaptureFiles {

// The folder, created when missing; nothing when it cannot be made private.
std::optional<QString> folder(QString *error = nullptr);
// A new unique path in the folder: prefix, an upper-case UUID, the extension (".mp4").
std::optional<QString> newPath(const QString &prefix, const QString &extension, QString *error = nullptr);
// Owner read and write only.
void makePrivate(const QString &path);

} // namespace vantrel::CaptureFiles
