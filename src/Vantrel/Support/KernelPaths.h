#pragma once
// Paths as the kernel resolves them: one component at a time, each link read and followed
// where it stands, ".." taken from the folder reached so far (never from the text), so that a
// folder that is a link, ".." after a link or a link into /dev leads where the kernel goes.
// And the folders a child's PATH may hold: only those that name one folder whatever the
// child's working folder.
//
// Reads the file system (lstat, readlink, stat); nothing throws.

#include <QString>
#include <QStringList>

namespace vantrel::KernelPaths {

struct KernelPath
{
    // Where the walk ended, with no link or "." or ".." left in it; past a missing component
    // the rest is appended as written (the kernel stops there).
    QString path;
    bool exists = false; // every component was there (the last one followed if a link)
    // A step of the walk lay in /dev or /proc, a link's target included: what is there is a
    // descriptor's content or a process's view, which a caller's text can fill or change.
    bool throughDevOrProc = false;
};

// `path` walked as the kernel resolves it in a process whose working folder is `folder`
// (absolute; itself walked first when `path` is relative). At most 40 links, as the kernel
// allows.
KernelPath walk(const QString &path, const QString &folder);

// An existing regular file reached without passing /dev or /proc: no pipe, FIFO, socket,
// device or descriptor's content.
bool isRegularFile(const KernelPath &path);

// `path` is `folder` or lies below it, as text.
bool liesIn(const QString &path, const QString &folder);

// A PATH entry that names one folder whatever the working folder and the process: absolute,
// and not reached through /dev or /proc ("/proc/self/cwd" is the working folder again). An
// empty, "." or relative entry is the working folder, or a folder below it, of whoever
// searches.
bool isSearchFolder(const QString &entry);

// `entries` with only their search folders, in order.
QStringList searchFoldersOnly(QStringList entries);

} // namespace vantrel::KernelPaths
