#pragma once
// The development gateway's browser-control stand-in: plain HTTP on loopback (the gateway's
// port plus 2), so that the app's "browser.proxy" has something to talk to during `make run`.
//
//   GET  /            the browser's state: {"ok", "running", "profile", "tabs"}
//   POST /screenshot  writes a small PNG into a private folder under the temporary folder and
//                     answers {"ok", "path", "targetId", "profile"}; the node attaches the file
//
// "profile" is the query's "profile" ("vantrel" when absent). When the gateway has a token or a
// password, every request must carry "Authorization: Bearer <token>" or "x-vantrel-password";
// otherwise 401 {"error": "unauthorized"}. Failures answer JSON {"error": text}. Only the
// latest few screenshots are kept; the folder is made for the first one and goes with the
// stand-in, so a gateway that took none leaves nothing behind even when it is killed outright.

#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

namespace vantrel::devgateway {

class DevBrowserControl : public QTcpServer
{
    Q_OBJECT
public:
    DevBrowserControl(QString token, QString password, QObject *parent = nullptr);

    // Listens on the loopback address at `port`; false when it cannot be had.
    bool start(quint16 port);
    QString baseUrl() const;
    // Where the screenshots go; empty until the first.
    QString folder() const { return m_folder ? m_folder->path() : QString(); }

    // A width x height PNG: a window bar over a soft gradient.
    static QByteArray screenshotPng(int width, int height);

    static constexpr int keptScreenshots = 5;

private:
    struct Answer
    {
        int status = 200;
        QByteArray body;
    };

    void serve(QTcpSocket *socket);
    Answer answer(const QByteArray &method, const QByteArray &target, const QByteArray &headers);
    bool authorised(const QByteArray &headers) const;
    Answer screenshot(const QString &profile);

    QString m_token;
    QString m_password;
    std::unique_ptr<QTemporaryDir> m_folder;
    QStringList m_written;
    int m_count = 0;
};

} // namespace vantrel::devgateway
