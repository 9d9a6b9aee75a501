// The slow relay the slow-world tests put in front of real peers: it must hold a connection as
// long as asked, and pass on both directions whole once it lets go.

#include "OnePageServer.h"
#include "SlowRelay.h"
#include "WaitUntil.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vantrel::test::OnePageServer;
using vantrel::test::SlowRelay;
using vantrel::test::waitUntil;

namespace {

struct RelayedAnswer
{
    QByteArray body;
    qint64 elapsedMs = 0;
    bool closed = false;
};

RelayedAnswer askThrough(SlowRelay &relay)
{
    RelayedAnswer answer;
    QTcpSocket socket;
    QElapsedTimer clock;
    clock.start();
    socket.connectToHost(QHostAddress::LocalHost, relay.port());
    // Sent before the relay connects onwards: it must reach the server all the same.
    socket.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer.body += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] { answer.closed = true; });
    waitUntil([&] { return answer.closed; }, 60000);
    answer.elapsedMs = clock.elapsed();
    return answer;
}

} // namespace

TEST(SlowRelay, HoldsEachConnectionAndItsFirstAnswerThenRelaysBothWaysWhole)
{
    OnePageServer server("<p>hello</p>");
    struct Row
    {
        std::chrono::milliseconds connectDelay;
        std::chrono::milliseconds answerDelay;
    };
    for (const Row row : { Row { 0ms, 0ms }, Row { 300ms, 0ms }, Row { 0ms, 300ms }, Row { 200ms, 200ms } }) {
        SlowRelay relay(server.serverPort(), row.connectDelay, row.answerDelay);
        const RelayedAnswer answer = askThrough(relay);
        SCOPED_TRACE(row.connectDelay.count());
        SCOPED_TRACE(row.answerDelay.count());
        EXPECT_TRUE(answer.closed);
        EXPECT_TRUE(answer.body.startsWith("HTTP/1.1 200 OK")) << answer.body.constData();
        EXPECT_TRUE(answer.body.endsWith("<p>hello</p>"));
        // Only a lower bound: a busy machine may take longer, never shorter.
        EXPECT_GE(answer.elapsedMs, (row.connectDelay + row.answerDelay).count());
        EXPECT_EQ(relay.connectionsAccepted(), 1);
        EXPECT_EQ(relay.connectionsRelayed(), 1);
    }
}

TEST(SlowRelay, AServerThatIsNotThereClosesTheClientsConnection)
{
    quint16 deadPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    SlowRelay relay(deadPort, 50ms);
    const RelayedAnswer answer = askThrough(relay);
    EXPECT_TRUE(answer.closed);
    EXPECT_TRUE(answer.body.isEmpty());
    EXPECT_EQ(relay.connectionsRelayed(), 0);
}
