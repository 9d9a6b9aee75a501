#pragma once
// The connection page: "Choose your Gateway" with the three kinds of choice (this computer, a
// gateway found nearby, configure later) in one card, the live list of discovered gateways,
// and the remote section (token field, "Check connection", its outcome and the authentication
// prompt). Texts from discovery are plain text; only the fixed prompts render as Markdown.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vantrel {

class AppState;
class GatewayDiscoveryModel;
class OnboardingConnection;
class SelectionStateIndicator;

// A choice: title, an optional monospaced subtitle and the selection mark, on the selectable
// row look.
class OnboardingChoiceButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit OnboardingChoiceButton(QWidget *parent = nullptr);
    void setContent(const QString &title, const std::optional<QString> &subtitle, bool selected);
    bool isSelectedChoice() const { return m_selected; }
    QString subtitleText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    SelectionStateIndicator *m_mark;
    bool m_selected = false;
};

class OnboardingConnectionPage : public QWidget
{
    Q_OBJECT
public:
    OnboardingConnectionPage(
        OnboardingConnection &connection, GatewayDiscoveryModel *discovery, AppState &state, QWidget *parent = nullptr);

    OnboardingChoiceButton *thisComputer() const { return m_local; }
    OnboardingChoiceButton *configureLater() const { return m_later; }
    QList<OnboardingChoiceButton *> gatewayRows() const { return m_rows; }
    QWidget *remoteSection() const { return m_remote; }
    QLineEdit *tokenField() const { return m_token; }
    QPushButton *checkButton() const { return m_check; }
    QLabel *statusLabel() const { return m_status; }
    QWidget *authPrompt() const { return m_prompt; }
    QLabel *discoveryStatusLabel() const { return m_discoveryStatus; }
    QWidget *discoverySpinner() const { return m_spinner; }
    QLabel *searchingLine() const { return m_searchingLine; }

private:
    void refresh();
    void rebuildGateways();

    QPointer<OnboardingConnection> m_connection;
    QPointer<GatewayDiscoveryModel> m_discovery;
    QPointer<AppState> m_state;
    OnboardingChoiceButton *m_local;
    OnboardingChoiceButton *m_later;
    QLabel *m_discoveryStatus;
    QWidget *m_searching;
    QWidget *m_spinner = nullptr;
    QLabel *m_searchingLine;
    QWidget *m_listBox;
    QVBoxLayout *m_listLayout;
    QList<OnboardingChoiceButton *> m_rows;
    QWidget *m_remoteDivider;
    QWidget *m_remote;
    QPushButton *m_check;
    QWidget *m_tokenBox;
    QLineEdit *m_token;
    QLabel *m_tokenUnsupported;
    QLabel *m_preflight;
    QLabel *m_status;
    QLabel *m_readyNote;
    QWidget *m_prompt;
    QLabel *m_promptTitle;
    QLabel *m_promptBody;
    QLabel *m_promptHint;
};

} // namespace vantrel
