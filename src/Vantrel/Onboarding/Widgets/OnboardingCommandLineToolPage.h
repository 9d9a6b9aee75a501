#pragma once
// The command-line tool page: installs (or reinstalls) the `vantrel` tool, shows where it was
// found and the installer's status line, and copies the equivalent package-manager command.

#include <QWidget>

class QLabel;
class QPushButton;

namespace vantrel {

class BusySpinner;
class OnboardingCommandLineTool;

class OnboardingCommandLineToolPage : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingCommandLineToolPage(OnboardingCommandLineTool &tool, QWidget *parent = nullptr);

    QPushButton *installButton() const { return m_install; }
    QPushButton *copyButton() const { return m_copy; }
    // "Installed at <path>", shown while the tool is found.
    QLabel *installedLabel() const { return m_installed; }
    // The status line under the buttons: the installer's status, else the hint.
    QLabel *statusLabel() const { return m_status; }
    BusySpinner *installSpinner() const { return m_spinner; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void elideInstalled();

    OnboardingCommandLineTool &m_tool;
    QPushButton *m_install;
    BusySpinner *m_spinner;
    QPushButton *m_copy;
    QWidget *m_installedBox;
    QLabel *m_installed;
    QLabel *m_status;
};

} // namespace vantrel
