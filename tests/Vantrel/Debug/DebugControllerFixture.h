#pragma once
// What the Debug tab's operation tests share: an isolated home and tool context, a controller's
// dependencies pointing at them, a loopback listener process the test owns, and a stand-in
// canvas.
#include "Vantrel/Canvas/CanvasPanelManager.h"
#include "Vantrel/Config/VantrelConfigFile.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Debug/DebugSettingsController.h"
#include "Vantrel/Gateway/GatewayEnvironment.h"
#include "Vantrel/Gateway/GatewayLaunchAgentManager.h"
#include "Vantrel/Gateway/ModelCatalogLoader.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Async/AsyncPromise.h"
#include "VantrelProtocol/Json.h"

#include "../Canvas/CanvasTestSurface.h"
#include "../Gateway/GatewayTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace DebugControllerFixture {

using namespace vantrel;
using namespace Qt::StringLiterals;
using vantrel::test::waitUntil;

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline protocol::AnyCodable::Object parse(const QByteArray &json)
{
    const auto parsed = protocol::Json::parse(QByteArrayView(json));
    return parsed && parsed->isObject() ? parsed->asObject() : protocol::AnyCodable::Object {};
}

// perl binds a free loopback port, prints it, and accepts and closes connections.
class Listener
{
public:
    Listener()
    {
        m_process.start(u"/usr/bin/perl"_s,
            { u"-e"_s,
                u"use IO::Socket::INET; $| = 1; my $s = IO::Socket::INET->new(LocalAddr => '127.0.0.1', "
                "LocalPort => 0, Listen => 5, ReuseAddr => 1) or die; print $s->sockport, \"\\n\"; "
                "while (my $c = $s->accept) { close $c; }"_s });
        if (!m_process.waitForStarted(5000))
            return;
        waitUntil([&] { return m_process.canReadLine() || m_process.state() != QProcess::Running; }, 5000);
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~Listener()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    int port() const { return m_port; }
    qint32 pid() const { return qint32(m_process.processId()); }
    bool running() const { return m_process.state() == QProcess::Running; }
    bool endsWithin(int ms)
    {
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, ms);
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// A stand-in for the canvas panel, which this build does not have: it makes the session's
// folder below its root as the canvas would, and records what it was asked.
class StandInCanvas : public CanvasManaging
{
public:
    QString directory;
    std::optional<QString> failWith;
    std::optional<QString> failSecondShowWith;
    QStringList calls;
    int shows = 0;

    QCoro::Task<CanvasShowResult> showDetailed(
        QString sessionKey, std::optional<QString> target, std::optional<CanvasPlacement>) override
    {
        calls << u"show "_s + sessionKey + u" "_s + target.value_or(QString());
        ++shows;
        if (failWith)
            throw CanvasError(*failWith);
        if (shows == 2 && failSecondShowWith)
            throw CanvasError(*failSecondShowWith);
        QDir().mkpath(directory);
        CanvasShowResult result;
        result.directory = directory;
        co_return result;
    }
    QCoro::Task<QString> eval(QString sessionKey, QString javaScript) override
    {
        calls << u"eval "_s + sessionKey + u" ["_s + javaScript + u"]"_s;
        if (failWith)
            throw CanvasError(*failWith);
        co_return javaScript.isEmpty() ? QString() : u"42"_s;
    }
    QCoro::Task<QString> snapshot(QString sessionKey, std::optional<QString> outPath) override
    {
        calls << u"snapshot "_s + sessionKey + (outPath ? u" to"_s : u" auto"_s);
        if (failWith)
            throw CanvasError(*failWith);
        co_return u"/tmp/vantrel-canvas-"_s + sessionKey + u"-1.png"_s;
    }
    void hideCanvas() override { calls << u"hide"_s; }
    void hide(QString) override { calls << u"hide"_s; }
};

class DebugController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = std::make_shared<UserDefaults>();
        context = ToolContext::current();
        context.home = isolated.root();
        context.environment.insert(u"HOME"_s, isolated.root());
        context.environment.insert(u"VANTREL_STATE_DIR"_s, isolated.path(u"state"_s));
        context.defaults = std::make_shared<UserDefaultsReader>(defaults);
    }

    DebugSettingsController::Dependencies deps()
    {
        DebugSettingsController::Dependencies d;
        d.defaults = defaults;
        d.toolContext = [this] { return context; };
        d.uninstallGatewayService = [this]() -> QCoro::Task<std::optional<QString>> {
            ++uninstalls;
            co_return std::nullopt;
        };
        d.applyIconOverride = [this](IconOverrideSelection selection) { applied << selection; };
        d.configPath = [this] { return isolated.path(u"state/vantrel.json"_s); };
        d.defaultSessionStorePath = [this] { return isolated.path(u"state/sessions/sessions.json"_s); };
        d.deepLinkKey = []() -> QCoro::Task<QString> { co_return u"AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde"_s; };
        d.canvas = &canvas;
        d.now = [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5), Qt::UTC); };
        return d;
    }

    test::IsolatedEnvironment isolated;
    std::shared_ptr<UserDefaults> defaults;
    ToolContext context;
    int uninstalls = 0;
    QList<IconOverrideSelection> applied;
    StandInCanvas canvas;
};

} // namespace DebugControllerFixture
