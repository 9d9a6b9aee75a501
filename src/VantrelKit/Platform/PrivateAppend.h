#pragma once
// Appends a record to a log-like file that only its owner may read: opened with O_APPEND (so
// concurrent writers never interleave inside one write), created 0600, written whole with
// the interrupted-call retry. Never throws; says whether every byte was written.

#include <QByteArray>
#include <QString>

namespace vantrel::PrivateAppend {

enum class Links {
    follow, // the path may be a symbolic link the user set up
    refuse, // a symbolic link at the path fails the append
};

bool append(const QString &path, const QByteArray &bytes, Links links);

} // namespace vantrel::PrivateAppend
