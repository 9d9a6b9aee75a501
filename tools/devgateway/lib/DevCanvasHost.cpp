#include "DevCanvasHost.h"

#include <QTcpSocket>

namespace vantrel::devgateway {

namespace {

constexpr qsizetype maxRequestBytes = 16 * 1024;

QByteArray devCanvasHostResponse(int status, const char *reason, const QByteArray &type, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

DevCanvasHost::DevCanvasHost(std::function<QString()> capability, QObject *parent)
    : QTcpServer(parent)
    , m_capability(std::move(capability))
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        }
    });
}

bool DevCanvasHost::start(const QHostAddress &address)
{
    return listen(address.isLoopback() ? address : QHostAddress(QHostAddress::LocalHost), 0);
}

QString DevCanvasHost::canvasHostUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/__vantrel__/cap/%2/__vantrel__/canvas/")
        .arg(serverPort())
        .arg(m_capability ? m_capability() : QString());
}

void DevCanvasHost::serve(QTcpSocket *socket)
{
    if (socket->bytesAvailable() > maxRequestBytes) {
        socket->abort();
        return;
    }
    const QByteArray head = socket->peek(maxRequestBytes);
    if (!head.contains("\r\n\r\n"))
        return;
    socket->readAll();
    const QList<QByteArray> request = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray path = request.size() >= 2 ? request.at(1) : QByteArray();
    const QByteArray prefix = "/__vantrel__/cap/" + (m_capability ? m_capability() : QString()).toUtf8()
        + "/__vantrel__/canvas/__vantrel__/a2ui/";
    if (request.value(0) != "GET")
        socket->write(devCanvasHostResponse(405, "Method Not Allowed", "text/plain", "method not allowed\n"));
    else if (path.startsWith(prefix))
        socket->write(devCanvasHostResponse(200, "OK", "text/html; charset=utf-8", a2uiPage()));
    else
        socket->write(devCanvasHostResponse(404, "Not Found", "text/plain", "not found\n"));
    socket->disconnectFromHost();
}

QByteArray DevCanvasHost::a2uiPage()
{
    return QByteArrayLiteral(R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>A2UI</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
:root { color-scheme: light dark; }
body { margin: 0; font: 14px system-ui, sans-serif; }
header { padding: 14px 16px 6px; font-weight: 600; }
.surface { margin: 10px 16px; padding: 12px 14px; border: 1px solid rgba(127,127,127,.35); border-radius: 10px; }
.surface h3 { margin: 0 0 6px; font-size: 13px; opacity: .7; }
pre { white-space: pre-wrap; font: 12px ui-monospace, monospace; margin: 0; }
button { margin: 10px 16px; padding: 7px 12px; border-radius: 8px; border: 0; background: #4f7cff; color: white; }
#status { margin: 0 16px; font-size: 12px; opacity: .7; }
</style></head>
<body>
<header>Development A2UI host</header>
<div id="surfaces"><div class="surface"><h3>main</h3><pre>No messages yet.</pre></div></div>
<button id="act">Send a test action</button>
<div id="status"></div>
<script>
(() => {
  const surfaces = new Map();
  const render = () => {
    const root = document.getElementById('surfaces');
    root.textContent = '';
    for (const [id, messages] of surfaces) {
      const box = document.createElement('div');
      box.className = 'surface';
      const title = document.createElement('h3');
      title.textContent = id;
      const body = document.createElement('pre');
      body.textContent = messages.map((m) => JSON.stringify(m)).join('\n');
      box.append(title, body);
      root.append(box);
    }
  };
  const surfaceOf = (m) => {
    for (const key of ['beginRendering', 'surfaceUpdate', 'dataModelUpdate', 'deleteSurface'])
      if (m && m[key]) return [key, m[key].surfaceId || 'main'];
    return [null, 'main'];
  };
  globalThis.vantrelA2UI = {
    reset() { surfaces.clear(); render(); return { ok: true }; },
    applyMessages(messages) {
      if (!Array.isArray(messages)) throw new Error('messages must be an array');
      for (const m of messages) {
        const [kind, id] = surfaceOf(m);
        if (kind === 'deleteSurface') { surfaces.delete(id); continue; }
        if (!surfaces.has(id)) surfaces.set(id, []);
        surfaces.get(id).push(m);
      }
      render();
      return { ok: true, surfaces: surfaces.size };
    },
  };
  document.getElementById('act').addEventListener('click', () => {
    const userAction = { id: (crypto.randomUUID ? crypto.randomUUID() : String(Date.now())), name: 'testAction',
      surfaceId: 'main', sourceComponentId: 'dev-button', timestamp: new Date().toISOString() };
    const handler = globalThis.webkit && webkit.messageHandlers && webkit.messageHandlers.vantrelCanvasA2UIAction;
    if (handler) handler.postMessage({ userAction });
    document.getElementById('status').textContent = handler ? 'Sent…' : 'No canvas bridge on this page.';
  });
  window.addEventListener('vantrel:a2ui-action-status', (e) => {
    document.getElementById('status').textContent = e.detail.ok ? 'Delivered to the agent.' : ('Failed: ' + e.detail.error);
  });
})();
</script>
</body></html>
)HTML");
}

} // namespace vantrel::devgateway
