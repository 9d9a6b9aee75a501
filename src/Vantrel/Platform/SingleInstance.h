#pragma once
// One running copy per user: the first start listens on a local socket, a later start hands
// its arguments to it and ends.
//
// The socket lives in the user's runtime folder and is reachable by this user only. A message
// is one JSON array of strings followed by a newline, at most 64 KB.

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace vantrel {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // An empty path uses the default: $XDG_RUNTIME_DIR/vantrel.sock, else a per-user name in
    // the temporary folder.
    explicit SingleInstance(QString socketPath = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    enum class Outcome { primary, forwarded, failed };
    // Tries to forward the arguments to a running copy; when none answers, becomes the
    // running copy. `failed` when neither worked (the app then runs alone).
    // Blocks, on purpose: it runs once in main() before the event loop starts and before
    // anything else exists, so there is nothing to starve or re-enter, and the answer decides
    // whether the rest of the app is built at all. The wait is bounded (a local socket, the
    // connect limit; no socket file fails at once) and runs no event loop.
    Outcome start(const QStringList &arguments, int connectTimeoutMs = 1000);

    QString socketPath() const { return m_path; }

Q_SIGNALS:
    void argumentsReceived(const QStringList &arguments);

private:
    bool forward(const QStringList &arguments, int timeoutMs);
    bool listen();
    void accept();

    QString m_path;
    QLocalServer *m_server = nullptr;
};

} // namespace vantrel
