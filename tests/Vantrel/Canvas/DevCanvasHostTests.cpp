// The development gateway's canvas host serves the agent-to-UI page at the URL the app
// derives from the advertised canvas host URL, and nothing outside the capability in force.
#include "DevCanvasHost.h"
#include "TestSupport.h"

#include "Vantrel/Canvas/CanvasScheme.h"

#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray get(const QUrl &url)
{
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    socket.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray reply;
    waitUntil([&] {
        reply += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return reply + socket.readAll();
}

} // namespace

TEST(DevCanvasHost, servesTheAgentPageUnderItsCapability)
{
    QString capability = u"cap-1"_s;
    devgateway::DevCanvasHost host([&capability] { return capability; });
    ASSERT_TRUE(host.start(QHostAddress::LocalHost));
    const std::optional<QString> page = CanvasScheme::resolveA2UIHostUrl(host.canvasHostUrl());
    ASSERT_TRUE(page);
    const QByteArray reply = get(QUrl(*page));
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 200")) << reply.left(40).constData();
    EXPECT_TRUE(reply.contains("globalThis.vantrelA2UI"));
    capability = u"cap-2"_s;
    EXPECT_TRUE(get(QUrl(*page)).startsWith("HTTP/1.1 404"));
    EXPECT_TRUE(get(QUrl(*CanvasScheme::resolveA2UIHostUrl(host.canvasHostUrl()))).startsWith("HTTP/1.1 200"));
}
