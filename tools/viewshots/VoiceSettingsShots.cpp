// The voice settings pane in its test states (idle, listening, detected, failed) with a live
// level, and the transcript overlay during a push-to-talk capture. Recognition runs over a
// fake recognizer and audio source, so the shots show chosen words.
#include "DesktopShortcutScenes.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/FakeSpeechRecognizer.h"
#include "Vantrel/Platform/UserDefaults.h"
#include "Vantrel/PushToTalk/VoicePushToTalk.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/VoiceOverlay/Widgets/VoiceWakeOverlayWindow.h"
#include "Vantrel/VoiceSettings/Widgets/VoiceWakeSettings.h"
#include "VantrelKit/Async/Detached.h"
#include "ViewShots.h"

#include <QVBoxLayout>
#include <QtEndian>

using namespace vantrel;

namespace {

struct PaneScene
{
    std::shared_ptr<ManualVoiceWakeClock> clock = std::make_shared<ManualVoiceWakeClock>();
    std::unique_ptr<AppState> state;
    FakeSpeechRecognizer *recognizer = nullptr;
    FakeAudioCaptureSource *meterSource = nullptr;
    std::unique_ptr<VoiceWakeSettings> pane;

    // `alone`: shown as a window of its own; else made and left for a window to take in.
    explicit PaneScene(bool alone = true)
    {
        AppStateDependencies stateDeps;
        stateDeps.defaults = std::make_shared<UserDefaults>();
        stateDeps.runningTests = false;
        stateDeps.voiceWakeSupported = true;
        stateDeps.currentLocaleID = [] { return QStringLiteral("en_US"); };
        state = std::make_unique<AppState>(false, stateDeps);
        state->setPlinderTriggerWords({ QStringLiteral("vantrel"), QStringLiteral("hey computer") });
        state->setVoiceWakeAdditionalLocaleIDs({ QStringLiteral("en-US") });

        VoiceWakeSettingsModel::Dependencies deps;
        deps.supported = [] { return true; };
        deps.recognizerLocales = [] { return QStringList { QStringLiteral("en-US") }; };
        deps.systemLocale = [] { return QStringLiteral("en-US"); };
        deps.clock = clock;
        VoiceWakeTester::Dependencies tester;
        tester.makeRecognizer = [this](const QString &) -> std::unique_ptr<SpeechRecognizer> {
            auto made = std::make_unique<FakeSpeechRecognizer>();
            recognizer = made.get();
            return made;
        };
        tester.makeCaptureSource = [] { return std::make_unique<FakeAudioCaptureSource>(); };
        tester.ensurePermissions = []() -> QCoro::Task<bool> { co_return true; };
        tester.defaultInputDeviceUID = [] { return std::optional<QString>(QStringLiteral("mic")); };
        tester.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("mic") }; };
        tester.clock = clock;
        deps.tester = std::make_unique<VoiceWakeTester>(std::move(tester));
        MicLevelMonitor::Dependencies meter;
        meter.makeCaptureSource = [this] {
            auto made = std::make_unique<FakeAudioCaptureSource>();
            meterSource = made.get();
            return made;
        };
        meter.defaultInputDeviceUID = [] { return std::optional<QString>(QStringLiteral("mic")); };
        meter.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("mic") }; };
        deps.meter = std::make_unique<MicLevelMonitor>(std::move(meter));
        pane = std::make_unique<VoiceWakeSettings>(*state, std::move(deps));
        if (!alone)
            return;
        pane->resize(700, 860);
        pane->show();
        viewshots::ShotContext::settle();
        // A voice at about -14 dB.
        QByteArray pcm(512 * 2 * 4, Qt::Uninitialized);
        for (int i = 0; i < 512 * 4; ++i)
            qToLittleEndian<qint16>(qint16(i % 2 ? 6500 : -6500), pcm.data() + i * 2);
        if (meterSource)
            meterSource->deliver(pcm);
    }
    void startTest()
    {
        pane->model().toggleTest();
        viewshots::ShotContext::settle();
    }
};

} // namespace

VANTREL_VIEW_SHOT("voice-settings-idle")
{
    PaneScene scene;
    shot.save(scene.pane.get(), QStringLiteral("voice-settings-idle"));
}

// As the main window's Settings tab shows it: made first, then put into the dark window.
VANTREL_VIEW_SHOT("voice-settings-in-main-window")
{
    PaneScene scene(false);
    auto host = std::make_unique<QWidget>();
    host->setPalette(VantrelTheme::palette());
    host->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scene.pane.release());
    host->resize(700, 860);
    host->show();
    viewshots::ShotContext::settle();
    shot.save(host.get(), QStringLiteral("voice-settings-in-main-window"));
}

// On a Wayland session: the desktop's portal bound push-to-talk's keys, or the desktop has no
// shortcut service and the pane gives the command to bind.
VANTREL_VIEW_SHOT("voice-settings-wayland-portal")
{
    viewshots::DesktopShortcutScene shortcuts(true);
    PaneScene scene;
    shot.save(scene.pane.get(), QStringLiteral("voice-settings-wayland-portal"));
}

VANTREL_VIEW_SHOT("voice-settings-wayland-no-service")
{
    viewshots::DesktopShortcutScene shortcuts(false);
    PaneScene scene;
    shot.save(scene.pane.get(), QStringLiteral("voice-settings-wayland-no-service"));
}

VANTREL_VIEW_SHOT("voice-settings-listening")
{
    PaneScene scene;
    scene.startTest();
    scene.recognizer->emitPartial(scene.recognizer->openRun, QStringLiteral("hey there"));
    viewshots::ShotContext::settle();
    shot.save(scene.pane.get(), QStringLiteral("voice-settings-listening"));
}

VANTREL_VIEW_SHOT("voice-settings-detected")
{
    PaneScene scene;
    scene.startTest();
    scene.recognizer->emitFinal(scene.recognizer->openRun, QStringLiteral("vantrel turn on the lights"));
    viewshots::ShotContext::settle();
    shot.save(scene.pane.get(), QStringLiteral("voice-settings-detected"));
}

VANTREL_VIEW_SHOT("voice-settings-failed")
{
    PaneScene scene;
    scene.startTest();
    scene.clock->advance(10);
    viewshots::ShotContext::settle();
    shot.save(scene.pane.get(), QStringLiteral("voice-settings-failed"));
}

VANTREL_VIEW_SHOT("voice-overlay-push-to-talk")
{
    auto clock = std::make_shared<ManualVoiceWakeClock>();
    VoiceWakeOverlayController::Dependencies overlayDeps;
    overlayDeps.clock = clock;
    overlayDeps.visibleFrame = [] { return std::optional<QRect>(QRect(40, 40, 800, 600)); };
    VoiceWakeOverlayController overlay(std::move(overlayDeps), &VoiceWakeOverlayWindow::make);
    VoiceSessionCoordinator sessions(overlay, VoiceSessionCoordinator::Dependencies {});
    FakeSpeechRecognizer *recognizer = nullptr;
    VoicePushToTalk::Dependencies deps;
    deps.supported = [] { return true; };
    deps.coordinator = [&sessions] { return &sessions; };
    deps.makeRecognizer = [&recognizer](const QString &) -> std::unique_ptr<SpeechRecognizer> {
        auto made = std::make_unique<FakeSpeechRecognizer>();
        recognizer = made.get();
        return made;
    };
    deps.makeCaptureSource = [] { return std::make_unique<FakeAudioCaptureSource>(); };
    deps.defaultInputDeviceUID = [] { return std::optional<QString>(QStringLiteral("mic")); };
    deps.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("mic") }; };
    deps.clock = clock;
    VoicePushToTalk ptt(std::move(deps));
    runDetached(ptt.begin(VoicePushToTalk::CaptureMode::holdToTalk), QStringLiteral("begin a capture"));
    viewshots::ShotContext::settle();
    if (recognizer) {
        recognizer->emitFinal(recognizer->openRun, QStringLiteral("add milk and eggs"));
        recognizer->emitPartial(recognizer->openRun, QStringLiteral("add milk and eggs to the shopping"));
    }
    clock->advance(1);
    viewshots::ShotContext::settle();
    shot.save(
        static_cast<VoiceWakeOverlayWindow *>(overlay.panel())->window(), QStringLiteral("voice-overlay-push-to-talk"));
}
