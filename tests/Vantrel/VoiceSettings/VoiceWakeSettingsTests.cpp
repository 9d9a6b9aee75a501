// The voice settings pane: its trigger rows, the test as the pane drives it, the microphone
// and language lists, and the widgets offscreen. The tester runs over a fake recognizer and
// audio source (no microphone exists in a test run); time runs on a manual clock.

#include "Vantrel/Platform/FakeAudioCaptureSource.h"
#include "Vantrel/Platform/FakeSpeechRecognizer.h"
#include "Vantrel/PushToTalk/VoicePushToTalkHotkeys.h"
#include "Vantrel/Shell/DesktopShortcuts.h"
#include "Vantrel/Shell/Widgets/DesktopShortcutNoteView.h"
#include "Vantrel/Support/Widgets/SettingsToggleRow.h"
#include "Vantrel/VoiceSettings/VoiceWakeSettingsModel.h"
#include "Vantrel/VoiceSettings/Widgets/VoiceWakeSettings.h"
#include "Vantrel/VoiceSettings/Widgets/VoiceWakeTestCard.h"
#include "VantrelKit/Lifetime/SharedInstance.h"

#include "../State/AppStateTestSupport.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vantrel;
using State = VoiceWakeTestState;

namespace {

void pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct VoiceWakeSettingsHarness
{
    test::StateFixture fixture;
    std::unique_ptr<AppState> state = fixture.make();
    std::shared_ptr<ManualVoiceWakeClock> clock = std::make_shared<ManualVoiceWakeClock>();
    FakeSpeechRecognizer *recognizer = nullptr;
    QList<std::pair<QString, QString>> chimes; // reason, label
    bool supported = true;

    VoiceWakeSettingsModel::Dependencies deps()
    {
        VoiceWakeSettingsModel::Dependencies d;
        d.supported = [this] { return supported; };
        d.recognizerLocales = [] { return QStringList { QStringLiteral("en-US"), QStringLiteral("de-DE") }; };
        d.systemLocale = [] { return QStringLiteral("en-US"); };
        d.playChime = [this](const VoiceWakeChime &chime, const std::optional<QString> &reason) {
            chimes.append({ reason.value_or(QString()), VoiceWakeSettingsModel::chimeLabel(chime) });
        };
        d.clock = clock;
        VoiceWakeTester::Dependencies t;
        t.makeRecognizer = [this](const QString &) -> std::unique_ptr<SpeechRecognizer> {
            auto made = std::make_unique<FakeSpeechRecognizer>();
            recognizer = made.get();
            return made;
        };
        t.makeCaptureSource = [] { return std::make_unique<FakeAudioCaptureSource>(); };
        t.ensurePermissions = []() -> QCoro::Task<bool> { co_return true; };
        t.defaultInputDeviceUID = [] { return std::optional<QString>(QStringLiteral("mic-1")); };
        t.aliveInputDeviceUIDs = [] { return QSet<QString> { QStringLiteral("mic-1") }; };
        t.clock = clock;
        d.tester = std::make_unique<VoiceWakeTester>(std::move(t));
        MicLevelMonitor::Dependencies m;
        m.defaultInputDeviceUID = [] { return std::optional<QString>(); };
        d.meter = std::make_unique<MicLevelMonitor>(std::move(m));
        return d;
    }
};

QStringList values(const VoiceWakeSettingsModel &model)
{
    QStringList out;
    for (const auto &entry : model.triggerEntries())
        out << entry.value;
    return out;
}

} // namespace

TEST(VoiceWakeSettings, TriggerRowsAreWrittenBackOnlyWhenEdited)
{
    VoiceWakeSettingsHarness h;
    h.state->setPlinderTriggerWords({ QStringLiteral("vantrel"), QStringLiteral("computer") });
    VoiceWakeSettingsModel model(*h.state, h.deps());
    model.appeared();
    EXPECT_EQ(values(model), (QStringList { QStringLiteral("vantrel"), QStringLiteral("computer") }));

    // Add word: one empty row, then disabled until it holds text; spaces count as empty.
    model.addWord();
    EXPECT_FALSE(model.canAddWord());
    model.setEntryValue(model.triggerEntries().last().id, QStringLiteral("   "));
    EXPECT_FALSE(model.canAddWord());
    model.setEntryValue(model.triggerEntries().last().id, QStringLiteral("jarvis"));
    EXPECT_TRUE(model.canAddWord());
    EXPECT_EQ(h.state->plinderTriggerWords().size(), 2); // typing alone writes nothing
    model.syncTriggerEntriesToState(); // Return
    EXPECT_EQ(h.state->plinderTriggerWords().last(), QStringLiteral("jarvis"));

    // A list changed elsewhere while nothing was typed is reloaded, not overwritten.
    h.state->setPlinderTriggerWords({ QStringLiteral("from the gateway") });
    model.setActive(false);
    EXPECT_EQ(h.state->plinderTriggerWords(), QStringList { QStringLiteral("from the gateway") });
    EXPECT_EQ(values(model), QStringList { QStringLiteral("from the gateway") });

    // Edited rows are written when the pane goes inactive, empty rows and duplicates included.
    model.setActive(true);
    model.addWord();
    model.setActive(false);
    EXPECT_EQ(h.state->plinderTriggerWords(), (QStringList { QStringLiteral("from the gateway"), QString() }));

    model.setActive(true);
    model.resetDefaults();
    EXPECT_EQ(h.state->plinderTriggerWords(), QStringList { QStringLiteral("vantrel") });
    model.removeWord(model.triggerEntries().first().id);
    EXPECT_TRUE(h.state->plinderTriggerWords().isEmpty());
    EXPECT_EQ(model.primaryTriggerForTesting(), QStringLiteral("vantrel"));
}

TEST(VoiceWakeSettings, TestTimesOutStopsAndDetects)
{
    VoiceWakeSettingsHarness h;
    h.state->setVoiceWakeTriggerChime(VoiceWakeChime::system(QStringLiteral("Glass")));
    VoiceWakeSettingsModel model(*h.state, h.deps());
    model.appeared();
    EXPECT_EQ(model.triggerSoundLabelForTesting(), QStringLiteral("Glass"));

    model.toggleTest();
    EXPECT_TRUE(model.isTesting());
    pump();
    EXPECT_EQ(model.testState(), State::listening());
    h.clock->advance(10);
    EXPECT_EQ(model.testState(), State::failed(QStringLiteral("Timeout: no trigger heard")));
    EXPECT_FALSE(model.isTesting());

    // At the time-out a last heard text with the trigger counts.
    model.toggleTest();
    pump();
    h.recognizer->emitPartial(h.recognizer->openRun, QStringLiteral("vantrel lights on"));
    pump();
    EXPECT_EQ(model.testState(), State::hearing(QStringLiteral("vantrel lights on")));
    h.clock->advance(0.5);
    h.recognizer->emitPartial(h.recognizer->openRun, QStringLiteral("vantrel lights on"));
    pump();
    h.clock->advance(9.5);
    EXPECT_EQ(model.testState(), State::detected(QStringLiteral("lights on")));
    EXPECT_EQ(h.chimes.last(),
        (std::pair<QString, QString> { QStringLiteral("voicewake.test.detected"), QStringLiteral("Glass") }));

    // Ending a test that gets no further report: "Stopped" after 2 s.
    model.toggleTest();
    pump();
    model.toggleTest();
    EXPECT_EQ(model.testState(), State::finalizing());
    EXPECT_FALSE(model.isTesting());
    h.clock->advance(2);
    EXPECT_EQ(model.testState(), State::failed(QStringLiteral("Stopped")));

    // Leaving the pane resets the test.
    model.toggleTest();
    pump();
    model.setActive(false);
    EXPECT_EQ(model.testState(), State::idle());
    EXPECT_FALSE(model.isTesting());

    h.supported = false;
    model.toggleTest();
    EXPECT_EQ(model.testState().kind, State::Kind::failed);
    EXPECT_FALSE(model.isTesting());
}

TEST(VoiceWakeSettings, MicrophoneAndLanguageLists)
{
    VoiceWakeSettingsHarness h;
    VoiceWakeSettingsModel model(*h.state, h.deps());
    EXPECT_FALSE(model.isSelectedMicUnavailable());
    h.state->setVoiceWakeMicID(QStringLiteral("usb-mic"));
    h.state->setVoiceWakeMicName(QStringLiteral("USB Mic"));
    EXPECT_TRUE(model.isSelectedMicUnavailable()); // not in the (empty) list
    model.updateSelectedMicName();
    EXPECT_EQ(h.state->voiceWakeMicName(), QStringLiteral("USB Mic")); // kept until the list loads
    model.loadMics(true);
    EXPECT_EQ(h.state->voiceWakeMicName(), QString()); // no device has that id

    model.loadLocales();
    // Sorted by their names in their own language: "American English (…)" before "Deutsch (…)".
    EXPECT_EQ(model.availableLocales(), (QStringList { QStringLiteral("en-US"), QStringLiteral("de-DE") }));
    model.addAdditionalLocale();
    model.addAdditionalLocale();
    EXPECT_EQ(
        h.state->voiceWakeAdditionalLocaleIDs(), (QStringList { QStringLiteral("en-US"), QStringLiteral("en-US") }));
    model.setAdditionalLocale(1, QStringLiteral("de-DE"));
    model.setAdditionalLocale(5, QStringLiteral("de-DE"));
    model.removeAdditionalLocale(0);
    EXPECT_EQ(h.state->voiceWakeAdditionalLocaleIDs(), QStringList { QStringLiteral("de-DE") });

    EXPECT_EQ(VoiceWakeSettingsModel::friendlyName(QStringLiteral("de-DE")), QStringLiteral("Deutsch (Deutschland)"));
    EXPECT_EQ(VoiceWakeSettingsModel::friendlyName(QStringLiteral("de-DE@collation=phonebook")),
        VoiceWakeSettingsModel::friendlyName(QStringLiteral("de-DE-u-co-phonebk")));
    EXPECT_EQ(VoiceWakeSettingsModel::friendlyName(QStringLiteral("fr")), QStringLiteral("français"));
}

TEST(VoiceWakeSettings, PaneShowsTheStateAndItsRows)
{
    VoiceWakeSettingsHarness h;
    VoiceWakeSettings pane(*h.state, h.deps());
    pane.resize(640, 900);
    pane.show();
    pump();
    EXPECT_EQ(pane.triggerFields().size(), 1);
    EXPECT_EQ(pane.triggerFields().first()->text(), QStringLiteral("vantrel"));
    EXPECT_EQ(pane.testCard()->titleLabel()->text(), QStringLiteral("Press Start test, then say \"vantrel\"."));
    EXPECT_EQ(pane.testCard()->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(pane.localePicker()->itemText(0),
        VoiceWakeSettingsModel::friendlyName(QStringLiteral("en-US")) + QStringLiteral(" (System)"));
    EXPECT_EQ(pane.micPicker()->itemText(0), QStringLiteral("System default"));

    pane.addWordButton()->click();
    pump();
    EXPECT_EQ(pane.triggerFields().size(), 2);
    EXPECT_FALSE(pane.addWordButton()->isEnabled());

    pane.testCard()->button()->click();
    pump();
    EXPECT_EQ(pane.testCard()->button()->text(), QStringLiteral("Stop test"));
    EXPECT_EQ(pane.testCard()->titleLabel()->text(), QStringLiteral("Listening now for \"vantrel\"."));
    pane.hide();
    pump();
    EXPECT_EQ(pane.testCard()->button()->text(), QStringLiteral("Start test"));
    EXPECT_EQ(h.state->plinderTriggerWords(), (QStringList { QStringLiteral("vantrel"), QString() }));
}

// Under a 14 point desktop font the drop-downs widen to their entries rather than cut them.
TEST(VoiceWakeSettings, DropDownsWidenForALargerFont)
{
    VoiceWakeSettingsHarness h;
    h.state->setVoiceWakeAdditionalLocaleIDs({ QStringLiteral("en-US") });
    VoiceWakeSettings pane(*h.state, h.deps());
    QFont font = pane.font();
    font.setPointSizeF(14);
    pane.setFont(font);
    pane.resize(900, 900);
    pane.show();
    pump();
    QList<QComboBox *> pickers = { pane.localePicker(), pane.micPicker() };
    for (QComboBox *picker : pane.findChildren<QComboBox *>()) {
        if (picker->accessibleName().startsWith(QStringLiteral("Extra ")))
            pickers << picker;
    }
    ASSERT_EQ(pickers.size(), 3);
    for (QComboBox *picker : pickers) {
        SCOPED_TRACE(picker->accessibleName().toStdString());
        for (int i = 0; i < picker->count(); ++i)
            EXPECT_GE(picker->width(), picker->fontMetrics().horizontalAdvance(picker->itemText(i)) + 24)
                << picker->itemText(i).toStdString();
    }
}

// A Wayland desktop without a shortcut service: the push-to-talk switch says so and gives the
// command to bind, which its button copies; on X11 it names the keys the app grabs.
TEST(VoiceWakeSettings, PushToTalkOnADesktopWithoutShortcutsShowsTheCommand)
{
    VoiceWakeSettingsHarness h;
    {
        VoiceWakeSettings x11(*h.state, h.deps());
        EXPECT_TRUE(x11.pushToTalkRow()->subtitleLabel()->text().startsWith(QStringLiteral("Hold Right Alt to talk")));
        EXPECT_TRUE(x11.pushToTalkCommands()->commandFields().isEmpty());
    }
    DesktopShortcuts::Dependencies deps;
    deps.findService = []() -> QCoro::Task<std::unique_ptr<DesktopShortcutService>> {
        std::unique_ptr<DesktopShortcutService> none; // the desktop has no shortcut service
        co_return none;
    };
    deps.program = QStringLiteral("/usr/bin/Vantrel");
    DesktopShortcuts shortcuts(std::move(deps));
    SharedInstance<DesktopShortcuts>::Scoped installed(shortcuts);
    VoiceWakeSettings pane(*h.state, h.deps());
    pane.resize(640, 900);
    pane.show();
    ASSERT_TRUE(test::waitUntil([&] { return !pane.pushToTalkCommands()->commandFields().isEmpty(); }));
    const QString subtitle = pane.pushToTalkRow()->subtitleLabel()->text();
    EXPECT_TRUE(subtitle.startsWith(QStringLiteral("This desktop has no global shortcut service")))
        << subtitle.toStdString();
    EXPECT_TRUE(subtitle.contains(QStringLiteral("the first press starts talking, the next press stops")));
    EXPECT_EQ(pane.pushToTalkRow()->subtitleLabel()->textFormat(), Qt::PlainText);
    QLineEdit *command = pane.pushToTalkCommands()->commandFields().first();
    EXPECT_EQ(command->text(), QStringLiteral("/usr/bin/Vantrel --push-to-talk"));
    EXPECT_TRUE(command->isReadOnly());
    EXPECT_TRUE(pane.pushToTalkCommands()->isVisible());
    pane.pushToTalkCommands()->copyButtons().first()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/usr/bin/Vantrel --push-to-talk"));
}

namespace {
// An X server on which another program (the window manager) holds the named chords.
class HeldKeysServer final : public HotkeyBackend
{
public:
    explicit HeldKeysServer(QStringList held)
        : m_held(std::move(held))
    {
    }
    bool grab(std::function<void()>) override { return !m_held.contains(QStringLiteral("alt+space")); }
    void ungrab() override { }
    bool grabsFromServer() const override { return true; }
    bool grabChord(const QString &name, HotkeyChord, std::function<void()>) override { return !m_held.contains(name); }

private:
    QStringList m_held;
};
} // namespace

// Under X the app grabs Ctrl+J and Super+J; where another program holds them, the switch says
// so and offers the command the desktop's keyboard settings can bind, as on Wayland without a
// shortcut service.
TEST(VoiceWakeSettings, PushToTalkKeysHeldByAnotherProgramShowTheCommand)
{
    VoiceWakeSettingsHarness h;
    struct Case
    {
        QStringList held;
        QString subtitleStart;
        int commands;
    };
    const Case cases[] = {
        { {}, QStringLiteral("Hold Right Alt to talk, or press Ctrl+J to start and stop talking."), 0 },
        { { VoicePushToTalkShortcut::controlJ }, QStringLiteral("Hold Right Alt to talk, or press Super+J to start"),
            0 },
        { { VoicePushToTalkShortcut::controlJ, VoicePushToTalkShortcut::superJ },
            QStringLiteral("Hold Right Alt to talk. Another program, usually the window manager, already uses Ctrl+J "
                           "and Super+J"),
            1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.held.join(u',').toStdString());
        VoicePushToTalkKeys keys(std::make_unique<HeldKeysServer>(c.held));
        SharedInstance<VoicePushToTalkKeys>::Scoped installed(keys);
        VoiceWakeSettings pane(*h.state, h.deps());
        keys.shortcut().setIgnoreTestRun(true);
        keys.shortcut().setEnabled(true);
        EXPECT_EQ(keys.shortcut().isRefusedByServer(), !c.held.isEmpty());
        const QString subtitle = pane.pushToTalkRow()->subtitleLabel()->text();
        EXPECT_TRUE(subtitle.startsWith(c.subtitleStart)) << subtitle.toStdString();
        ASSERT_EQ(pane.pushToTalkCommands()->commandFields().size(), c.commands);
        if (c.commands) {
            EXPECT_EQ(pane.pushToTalkCommands()->commandFields().first()->text(),
                QCoreApplication::applicationFilePath() + QStringLiteral(" --push-to-talk"));
        }
        // Switched off, nothing is held and the note is the plain one again.
        keys.shortcut().setEnabled(false);
        EXPECT_TRUE(pane.pushToTalkCommands()->commandFields().isEmpty());
    }
}

// LANG=C names no language: recognition runs in English, and the pane shows that, not "C".
TEST(VoiceWakeSettings, TheCLocaleShowsTheLanguageInUse)
{
    for (const QString &unnamed : { QStringLiteral("C"), QStringLiteral("POSIX"), QStringLiteral("C.UTF-8") }) {
        SCOPED_TRACE(unnamed.toStdString());
        VoiceWakeSettingsHarness h;
        AppStateDependencies deps = h.fixture.deps();
        deps.currentLocaleID = [unnamed] { return unnamed; };
        AppState state(false, deps);
        EXPECT_EQ(state.voiceWakeLocaleID(), QStringLiteral("en-US"));
        // A "C" stored by an older version shows as the language in use too.
        state.setVoiceWakeLocaleID(unnamed);
        VoiceWakeSettings pane(state, h.deps());
        EXPECT_EQ(pane.localePicker()->currentText(),
            VoiceWakeSettingsModel::friendlyName(QStringLiteral("en-US")) + QStringLiteral(" (System)"));
        for (int i = 0; i < pane.localePicker()->count(); ++i)
            EXPECT_NE(pane.localePicker()->itemText(i), unnamed);
    }
    // A named language stays as the system gives it.
    VoiceWakeSettingsHarness h;
    AppStateDependencies deps = h.fixture.deps();
    deps.currentLocaleID = [] { return QStringLiteral("de_DE"); };
    EXPECT_EQ(AppState(false, deps).voiceWakeLocaleID(), QStringLiteral("de_DE"));
}
