#pragma once
// The development gateway's canvas host: plain HTTP on loopback, serving a small agent-to-UI
// page at "<canvas host URL>__vantrel__/a2ui/" so that the app's canvas panel can show pushed
// surfaces and send user actions back. Paths outside the current capability get 404.

#include <QHostAddress>
#include <QTcpServer>

#include <functional>

namespace vantrel::devgateway {

class DevCanvasHost : public QTcpServer
{
    Q_OBJECT
public:
    // `capability` gives the capability in force (it rotates).
    DevCanvasHost(std::function<QString()> capability, QObject *parent = nullptr);
    bool start(const QHostAddress &address);
    // "http://127.0.0.1:<port>/__vantrel__/cap/<capability>/__vantrel__/canvas/".
    QString canvasHostUrl() const;

    static QByteArray a2uiPage();

private:
    void serve(QTcpSocket *socket);

    std::function<QString()> m_capability;
};

} // namespace vantrel::devgateway
