#pragma once
// The sheet in which the user picks another gateway session for a chat surface: the sessions
// in the gateway's order, reloaded (at most 200) each time it opens and on request; a click
// switches the surface and closes the sheet.

#include <QDialog>

class QListWidget;

namespace vantrel {

namespace chat {
class VantrelChatViewModel;
}

class ChatIconButton;

class ChatSessionsSheet : public QDialog
{
    Q_OBJECT
public:
    explicit ChatSessionsSheet(chat::VantrelChatViewModel &model, QWidget *parent = nullptr);

    static constexpr int refreshLimit = 200;
    // The caption of an entry's time (milliseconds since 1970) in the user's locale.
    static QString updatedText(double updatedAtMs);

    QListWidget *list() const { return m_list; }
    ChatIconButton *refreshButton() const { return m_refresh; }
    ChatIconButton *closeButton() const { return m_close; }
    // Switches to the entry at `row` and closes.
    void choose(int row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    chat::VantrelChatViewModel &m_model;
    QListWidget *m_list;
    ChatIconButton *m_refresh;
    ChatIconButton *m_close;
};

} // namespace vantrel
