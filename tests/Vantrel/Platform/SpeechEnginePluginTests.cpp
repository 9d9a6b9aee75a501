// The speech engine's plugin: found in the first folder that has it, and a recognizer without
// it is unavailable, failing its runs as one without a model does. The app itself does not link
// pocketsphinx: it is mapped only once a recognizer is made.

#include "Vantrel/Platform/PocketSphinxRecognizer.h"
#include "Vantrel/Platform/SpeechEnginePlugin.h"

#include "WaitUntil.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;

namespace SpeechEnginePluginTests {

// Restores the folders the binary was set up with (Support/SpeechEngineFolder.cpp).
class SpeechEnginePluginTest : public ::testing::Test
{
protected:
    void TearDown() override { SpeechEnginePlugin::setFolders(m_builtFolders); }

    const QStringList m_builtFolders = SpeechEnginePlugin::folders();
    QTemporaryDir m_empty;
};

TEST_F(SpeechEnginePluginTest, isFoundInTheFirstFolderThatHasIt)
{
    ASSERT_TRUE(m_empty.isValid());
    const QString built = m_builtFolders.value(0);
    struct Case
    {
        const char *name;
        QStringList folders;
        bool found;
    };
    const Case cases[] = {
        { "the build folder", { built }, true },
        { "after a folder without it", { m_empty.path(), m_empty.path() + QStringLiteral("/none"), built }, true },
        { "only folders without it", { m_empty.path(), m_empty.path() + QStringLiteral("/none") }, false },
        { "no folders", {}, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpeechEnginePlugin::setFolders(c.folders);
        QString failure;
        PocketSphinxWorker *worker
            = SpeechEnginePlugin::makeWorker(PocketSphinxRecognizer::defaultModel(), {}, &failure);
        EXPECT_EQ(worker != nullptr, c.found);
        if (c.found)
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        else
            EXPECT_TRUE(failure.contains(QLatin1String(SpeechEnginePlugin::libraryName))) << failure.toStdString();
        delete worker;
    }
}

TEST_F(SpeechEnginePluginTest, aRecognizerWithoutItIsUnavailableAndFailsItsRuns)
{
    ASSERT_TRUE(m_empty.isValid());
    SpeechEnginePlugin::setFolders({ m_empty.path() });
    PocketSphinxRecognizer recognizer;
    EXPECT_FALSE(recognizer.isAvailable());

    QSignalSpy failed(&recognizer, &SpeechRecognizer::runFailed);
    QSignalSpy loaded(&recognizer, &PocketSphinxRecognizer::loaded);
    recognizer.addWord(QStringLiteral("vantrel"));
    const quint64 runId = recognizer.startRun({});
    recognizer.appendAudio(runId, QByteArray(3200, '\0'));
    recognizer.finishRun(runId);
    recognizer.preload();
    ASSERT_TRUE(test::waitUntil([&] { return failed.size() == 1 && loaded.size() == 1; }));
    EXPECT_EQ(failed.at(0).at(0).value<quint64>(), runId);
    const auto error = failed.at(0).at(1).value<SpeechRecognitionError>();
    EXPECT_EQ(error.kind, SpeechRecognitionError::Kind::Unavailable);
    EXPECT_EQ(error.message, QStringLiteral("The speech model is not available"));
    EXPECT_FALSE(loaded.at(0).at(0).toBool());

    // A later recognizer finds the plugin once it is there.
    SpeechEnginePlugin::setFolders(m_builtFolders);
    EXPECT_TRUE(PocketSphinxRecognizer().isAvailable());
}

TEST(SpeechEnginePlugin, theAppDoesNotLinkPocketsphinx)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), { QStringLiteral(VANTREL_APP_PATH) });
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(libraries.contains(QLatin1String("libQt6Core"))) << libraries.toStdString();
    for (const char *library : { "libpocketsphinx", "libsphinxbase", "libblas", "liblapack", "libgfortran" })
        EXPECT_FALSE(libraries.contains(QLatin1String(library))) << library;
}

} // namespace SpeechEnginePluginTests
