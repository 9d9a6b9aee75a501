#pragma once
// The state of the voice settings' live trigger test, shared by the tester, the test card and
// the pane.

#include <QString>

namespace vantrel {

struct VoiceWakeTestState
{
    enum class Kind {
        hearing, // the run hears speech but no trigger yet; text: the latest partial transcript
        detected, // text: the command after the trigger, or the trigger words when nothing followed
        failed, // text: why the run ended without a detection
        idle,
        requesting, // permissions are being checked
        listening, // recording, nothing heard yet
        finalizing, // the user ended the test; the last results are processed
    };
    Kind kind = Kind::idle;
    QString text;

    static VoiceWakeTestState idle() { return { Kind::idle, {} }; }
    static VoiceWakeTestState requesting() { return { Kind::requesting, {} }; }
    static VoiceWakeTestState listening() { return { Kind::listening, {} }; }
    static VoiceWakeTestState finalizing() { return { Kind::finalizing, {} }; }
    static VoiceWakeTestState hearing(const QString &text) { return { Kind::hearing, text }; }
    static VoiceWakeTestState detected(const QString &text) { return { Kind::detected, text }; }
    static VoiceWakeTestState failed(const QString &message) { return { Kind::failed, message }; }

    bool operator==(const VoiceWakeTestState &) const = default;
};

} // namespace vantrel
