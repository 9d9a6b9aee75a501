#pragma once
// How the app asks to end: the tray menu's and the settings' Quit, a relaunch, a termination
// signal. The termination sequence then runs from QCoreApplication::aboutToQuit, once the event
// loop has returned, and the composition root destroys what it made.
//
// Not QCoreApplication::quit(): on a QApplication that first closes the top-level windows one
// by one and gives the quit up when one of them stays visible. The main window only hides when
// it is closed, which refuses the close and stops that round before the windows after it (the
// X tray icon's own among them, in an order that changes from run to run), so the quit was
// dropped and the app ran on until something killed it.
//
// From the request on, the event loop delivers nothing that could start or continue work:
// timers, queued calls (a task's next step among them) and socket notices already due in the
// same turn of the loop are dropped, as they would be had the process ended there. A start-up
// step that was about to connect, or a reconnection, never runs after a quit.

namespace vantrel {

void requestAppQuit();

} // namespace vantrel
