#pragma once
// The exec approvals settings pane: the policy of the defaults or of one agent (security, ask,
// ask fallback) on "Access", and "Auto-allow skill CLIs" with the per-agent path allowlist on
// "Allowlist". Made with no arguments; each pane has its own model. Every control is reachable
// by keyboard; a row's pattern is committed on Return or when the field loses focus.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace vantrel {

class ExecApprovalsSettingsModel;

class SystemRunSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit SystemRunSettingsView(QWidget *parent = nullptr);
    // For tests and screenshots: a pane over a given model (taken over).
    explicit SystemRunSettingsView(ExecApprovalsSettingsModel *model, QWidget *parent = nullptr);

    ExecApprovalsSettingsModel *model() const { return m_model; }
    void showTab(int index);

protected:
    void showEvent(class QShowEvent *event) override;

private:
    void build();
    void refreshAgents();
    void refreshPolicy();
    void refreshAllowlist();
    void refreshAddButton();

    ExecApprovalsSettingsModel *m_model = nullptr;
    QComboBox *m_agent = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QComboBox *m_security = nullptr;
    QComboBox *m_ask = nullptr;
    QComboBox *m_fallback = nullptr;
    QLabel *m_scopeMessage = nullptr;
    QCheckBox *m_autoAllow = nullptr;
    QLabel *m_skillLine = nullptr;
    QLabel *m_defaultsMessage = nullptr;
    QWidget *m_agentSection = nullptr;
    QLineEdit *m_newPattern = nullptr;
    QPushButton *m_add = nullptr;
    QLabel *m_validation = nullptr;
    QLabel *m_empty = nullptr;
    QVBoxLayout *m_rows = nullptr;
    bool m_shownOnce = false;
    bool m_updating = false;
};

} // namespace vantrel
