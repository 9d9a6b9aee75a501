#pragma once
// "Ask Vantrel about the selection": the text the user selected anywhere on the desktop goes to
// the agent as a new message in the main window's chat, after a fixed request for help. The
// desktop has no services menu: the app is started with "--ask-selection" (a keyboard shortcut
// or the launcher's action runs it; a running copy gets the switch over its single-instance
// socket) and reads the primary selection itself, so no caller can hand it other text.
//
// The selected text is never logged, only its length.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

class MainWindowPresenter;

class AskVantrelService : public QObject
{
    Q_OBJECT
public:
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
    struct Dependencies
    {
        // The shared main window controller when empty.
        std::function<MainWindowPresenter *()> presenter;
        // A QTimer wait when empty.
        Sleep sleep;
        // The primary selection (the clipboard where the platform has none) when empty.
        std::function<std::optional<QString>()> selection;
    };

    static inline const QString switchName = QStringLiteral("--ask-selection");
    static inline const QString messagePrefix
        = QStringLiteral("The user selected this text and wants help with it:\n\n");
    static inline const QString noTextError = QStringLiteral("No text was selected.");
    static constexpr std::chrono::milliseconds sendDelay { 200 };

    explicit AskVantrelService(Dependencies dependencies = {}, QObject *parent = nullptr);
    static AskVantrelService &shared();

    // Reads the selection and asks about it; the error text when there was none.
    std::optional<QString> askAboutSelection();
    // Shows the main window at once and sends the message into its chat 200 ms later; the
    // error text ("No text was selected.") for a missing or blank text, which sends nothing.
    std::optional<QString> askVantrel(const std::optional<QString> &text);

    static QString message(const QString &selection);
    static std::optional<QString> currentSelection();

Q_SIGNALS:
    // After the delayed send was handed to the main window (tests wait for it).
    void messageSent(const QString &message);

private:
    QCoro::Task<void> sendLater(QString message);
    MainWindowPresenter *presenter() const;

    Dependencies m_deps;
};

} // namespace vantrel
