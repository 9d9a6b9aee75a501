#pragma once
// What the app's own files have to tell the user: a configuration that cannot be read, a copy
// of a file set aside before it was replaced, a save that did not reach the disk. The floors that read and write those
// files report here; the composition root installs the teller that shows them (a desktop notification), so no file
// reader needs the shell.
//
// Callable from any thread. Each notice is told once by its key until the key is forgotten;
// notices given before a teller is installed wait for it. The teller is called without a lock
// held, on the thread that gave the notice (or that installed the teller), so it must hand the
// notice over to its own thread itself.

#include <QString>

#include <functional>

namespace vantrel::FileNotices {

struct Notice
{
    QString key; // one notice per key
    QString title;
    QString body;
};

using Teller = std::function<void(const Notice &notice)>;

void tell(Notice notice);
// A copy of `original` was kept at `copy` before the file was replaced.
void tellSetAside(const QString &original, const QString &copy, const QString &why);
// The key may be told again (the file it was about is fine now).
void forget(const QString &key);

// A save of `path` failed with `error` (a writer's text ending in the system's reason). Told
// once per kind, folder and reason until a save of that kind there succeeds (savedAgain), as
// "<lead> in <folder>: <reason>. <consequence>". The folder is the one the file really lies
// in: behind a link, the folder the link points to, also when that one is missing.
struct NotSaved
{
    QString kind; // what was saved, one notice per kind and cause ("settings")
    QString title;
    QString lead; // "Vantrel could not save your settings"
    QString consequence; // what it means for what the user did
};
void tellNotSaved(const NotSaved &what, const QString &path, const QString &error);
void savedAgain(const QString &kind, const QString &path);
// The folder and the reason a notice of tellNotSaved() gives.
struct WhereAndWhy
{
    QString folder;
    QString reason;
};
WhereAndWhy whereAndWhy(const QString &path, const QString &error);
// Installs (or with an empty function removes) the teller; the waiting notices go to it now.
void setTeller(Teller teller);

} // namespace vantrel::FileNotices
