#pragma once
// The speech engine's plugin (libvantrel-speech.so): the pocketsphinx decoding behind
// PocketSphinxRecognizer. It is loaded when the first recognizer is made, so a run of the app
// that never listens does not map pocketsphinx, BLAS, LAPACK and the Fortran runtime (about
// 1 MiB resident in the tray). Once loaded it stays loaded: its workers run its code until the
// process ends.
//
// Main thread only.

#include "PocketSphinxRecognizer.h"
#include "PocketSphinxWorker.h"

#include <QStringList>

namespace vantrel::SpeechEnginePlugin {

inline constexpr char libraryName[] = "libvantrel-speech.so";

// The folders looked in, the first that has the plugin wins: those of AppPluginFolders unless
// set (tests and benchmarks run from other folders than the app's).
QStringList folders();
void setFolders(QStringList folders);

// A new worker for the model, reporting through `reports`; null when the plugin cannot be
// loaded, with the reason in `failure` (and in the log).
PocketSphinxWorker *makeWorker(
    const PocketSphinxRecognizer::Model &model, PocketSphinxWorker::Reports reports, QString *failure = nullptr);

} // namespace vantrel::SpeechEnginePlugin
