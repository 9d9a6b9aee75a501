#pragma once
// Ends the application's event loop on SIGTERM, SIGINT or SIGHUP, so that a gateway that is
// stopped or interrupted returns from exec() and its destructors clean up (the browser
// stand-in's screenshot folder among them). The signal handler only writes a byte to a socket
// pair; the event loop reads it and quits. A signal that comes before the loop runs waits in the
// socket pair and ends the loop as soon as it starts. One instance per process, made right after
// the application object and before anything that leaves files behind.

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace vantrel::devgateway {

class QuitOnSignals final : public QObject
{
    Q_OBJECT
public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

    // False when the socket pair could not be made: the signals then keep their default action.
    bool isActive() const { return m_notifier != nullptr; }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace vantrel::devgateway
