#pragma once
// What the app's own files have to tell the user: a configuration that cannot be read, a copy
// of a file set aside before it was replaced. The floors that read and write those files
// report here; the composition root installs the teller that shows them (a desktop
// notification), so no file reader needs the shell.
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
// Installs (or with an empty function removes) the teller; the waiting notices go to it now.
void setTeller(Teller teller);

} // namespace vantrel::FileNotices
