#pragma once
// How the app asks to end: the tray menu's and the settings' Quit, a relaunch, a termination
// signal. The termination sequence then runs from QCoreApplication::aboutToQuit as for any end
// of the event loop.
//
// Not QCoreApplication::quit(): on a QApplication that first closes the top-level windows one
// by one and gives the quit up when one of them stays visible. The main window only hides when
// it is closed, which refuses the close and stops that round before the windows after it (the
// X tray icon's own among them, in an order that changes from run to run), so the quit was
// dropped and the app ran on until something killed it.

#include <QCoreApplication>

namespace vantrel {

inline void requestAppQuit()
{
    QCoreApplication::exit(0);
}

} // namespace vantrel
