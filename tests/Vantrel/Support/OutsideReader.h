#pragma once
// A screen reader's client in a process of its own (tests/helpers/atspi_reader.cpp), started on
// this test process: it reads the process's windows over the desktop's accessibility bus in a
// tight loop while the test runs the event loop, and performs a node's actions when asked.
// Needs the bus and Qt's bridge (an X display, a session bus, QT_LINUX_ACCESSIBILITY_ALWAYS_ON):
// onDesktopWithAccessibilityBus() says whether they are there, and readerRequired() whether the
// test's run is meant to have them (its ctest entry sets VANTREL_OUTSIDE_READER_REQUIRED): there
// a missing bus fails the test rather than skipping it.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vantrel::test {

bool onDesktopWithAccessibilityBus();
bool readerRequired();

class OutsideReader
{
public:
    OutsideReader();
    ~OutsideReader();
    OutsideReader(const OutsideReader &) = delete;
    OutsideReader &operator=(const OutsideReader &) = delete;

    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Whether it found this process on the accessibility bus (waits for it).
    bool waitUntilReading();
    // Whole passes over the tree so far.
    int walks() const { return m_walks; }
    // Runs the event loop (the app answers the reader meanwhile) until `n` more passes ended;
    // false when the reader stopped.
    bool waitForWalks(int n);
    // A command and its answer line (empty when none came): "act NAME" performs what the node
    // named NAME offers (see the reader's usage).
    QString ask(const QString &command);
    // Ends the walk; whether the reader ended well, and its summary line.
    bool quit(QString &summary);

private:
    void readLines();

    QProcess m_process;
    bool m_reading = false;
    int m_walks = 0;
    QStringList m_answers;
    QString m_summary;
};

} // namespace vantrel::test
