#pragma once
// The software-update controller as the status menu and the settings panes see it.
//
// Builds for this platform are installed by the package manager, never updated in place, so
// the controller is always the disabled one: updates are unavailable and nothing is checked.

#include <QObject>

#include <memory>

namespace vantrel {

class UpdateStatus : public QObject
{
    Q_OBJECT
public:
    explicit UpdateStatus(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    bool isUpdateReady() const { return m_isUpdateReady; }
    void setIsUpdateReady(bool ready);
    static UpdateStatus &disabled();

Q_SIGNALS:
    void isUpdateReadyChanged();

private:
    bool m_isUpdateReady = false;
};

class UpdaterProviding
{
public:
    virtual ~UpdaterProviding() = default;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;
    virtual bool isAvailable() const = 0;
    virtual UpdateStatus &updateStatus() = 0;
    virtual void checkForUpdates() = 0;
};

class DisabledUpdaterController final : public UpdaterProviding
{
public:
    bool automaticallyChecksForUpdates() const override { return m_checks; }
    void setAutomaticallyChecksForUpdates(bool value) override { m_checks = value; }
    bool automaticallyDownloadsUpdates() const override { return m_downloads; }
    void setAutomaticallyDownloadsUpdates(bool value) override { m_downloads = value; }
    bool isAvailable() const override { return false; }
    UpdateStatus &updateStatus() override { return m_status; }
    void checkForUpdates() override { }

private:
    bool m_checks = false;
    bool m_downloads = false;
    UpdateStatus m_status;
};

// The one controller of the process, made by the application delegate.
std::unique_ptr<UpdaterProviding> makeUpdaterController();

} // namespace vantrel
