// The chat's services with real peers: read aloud over the synthesizer (a fake engine: no
// audio device here) and the screenshot command over real child processes.
#include "Vantrel/Chat/ChatReadAloud.h"
#include "Vantrel/Chat/ChatScreenshot.h"
#include "Vantrel/Platform/ProcessRunner.h"
#include "VantrelKit/Platform/FakeSpeechSynthesizerEngine.h"
#include "VantrelKit/Talk/TalkSystemSpeechSynthesizer.h"

#include "MissingTool.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::runTask;
using vantrel::test::waitUntil;

namespace {

struct Speech
{
    Speech()
    {
        auto owned = std::make_unique<FakeSpeechSynthesizerEngine>();
        engine = owned.get();
        synthesizer = std::make_unique<TalkSystemSpeechSynthesizer>(std::move(owned));
    }
    FakeSpeechSynthesizerEngine *engine;
    std::unique_ptr<TalkSystemSpeechSynthesizer> synthesizer;
};

QString script(const QTemporaryDir &dir, const QString &name, const QString &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write((QStringLiteral("#!/bin/sh\n") + body + QStringLiteral("\n")).toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

TEST(ChatReadAloud, FollowsTheSynthesizersRealState)
{
    Speech speech;
    ChatReadAloud reader(speech.synthesizer.get());
    reader.toggle(QStringLiteral("Thirty characters of reading."));
    EXPECT_TRUE(reader.isSpeaking());
    ASSERT_TRUE(waitUntil([&] { return speech.engine->utterances().size() == 1; }));
    const quint64 first = speech.engine->utterances()[0].id;
    speech.engine->reportStarted(first);
    speech.engine->reportFinished(first);
    EXPECT_TRUE(waitUntil([&] { return !reader.isSpeaking(); })); // the real end, not an estimate
}

TEST(ChatReadAloud, AnEarlierReadingNeverEndsALaterOne)
{
    Speech speech;
    ChatReadAloud reader(speech.synthesizer.get());
    reader.toggle(QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([&] { return speech.engine->utterances().size() == 1; }));
    reader.toggle(QString()); // stop
    EXPECT_FALSE(reader.isSpeaking());
    EXPECT_GE(speech.engine->stopCount(), 1);
    reader.toggle(QStringLiteral("second"));
    EXPECT_TRUE(reader.isSpeaking());
    ASSERT_TRUE(waitUntil([&] { return speech.engine->utterances().size() == 2; }));
    speech.engine->reportFinished(speech.engine->utterances()[0].id); // a late end of the first
    test::runPastArmedTimers({ &reader }, 100);
    EXPECT_TRUE(reader.isSpeaking());
    speech.engine->reportFinished(speech.engine->utterances()[1].id);
    EXPECT_TRUE(waitUntil([&] { return !reader.isSpeaking(); }));
}

TEST(ChatScreenshot, ACancelledCaptureGivesNothingAndLeavesNoFile)
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("path.txt"));
    // Records where it was asked to write, then exits 1 without writing (the user cancelled).
    const QString cancel
        = script(dir, QStringLiteral("cancel.sh"), QStringLiteral("echo \"$1\" > '%1'\nexit 1").arg(record));
    ChatScreenshot screenshot(ProcessRunner::system(), { { cancel, { QStringLiteral("{path}") } } });
    const auto result = runTask(screenshot.capture());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());
    QFile written(record);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString path = QString::fromUtf8(written.readAll()).trimmed();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("vantrel-screenshot-")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath())); // the private folder is gone
}

TEST(ChatScreenshot, NoInstalledToolGivesNothing)
{
    ChatScreenshot screenshot(ProcessRunner::system(), { { QStringLiteral("no-such-capture-tool-here"), {} } });
    const auto result = runTask(screenshot.capture());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(ChatScreenshot::defaultTools().size(), 4);
}

// Runs under Xvfb (see the tests' CMakeLists): a real capture of the virtual screen.
TEST(ChatScreenshot, CapturesTheScreenWithMaim)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("maim")).isEmpty())
        VANTREL_MISSING_TOOL() << "needs an X display and maim";
    ChatScreenshot screenshot(ProcessRunner::system(), { { QStringLiteral("maim"), { QStringLiteral("{path}") } } });
    const auto result = runTask(screenshot.capture());
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_FALSE(QImage::fromData(**result, "PNG").isNull());
}
