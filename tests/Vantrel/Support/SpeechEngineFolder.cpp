// Test and benchmark binaries run from folders of their own, not the app's: recognizers they
// make find the speech engine's plugin where the build put it. Set before main, so before any
// recognizer is made.
#include "Vantrel/Platform/SpeechEnginePlugin.h"

#ifndef VANTREL_SPEECH_ENGINE_DIR
#error "VANTREL_SPEECH_ENGINE_DIR (the speech engine plugin's build folder) comes from the build"
#endif

namespace SpeechEngineFolder {

const bool chosen = [] {
    vantrel::SpeechEnginePlugin::setFolders({ QStringLiteral(VANTREL_SPEECH_ENGINE_DIR) });
    return true;
}();

} // namespace SpeechEngineFolder
