#pragma once
// The first-chat page: the agent's first conversation in a translucent card under the title,
// over the onboarding's own chat session. The page does not scroll; the chat inside does.

#include <QFrame>
#include <QVBoxLayout>

namespace vantrel {

namespace chat {
class VantrelChatViewModel;
}

class VantrelChatView;

// A translucent card: bgCard at 0.6 in a rounded rectangle (radius 12) with a 1 px
// borderPrimary outline; content in a column with the given spacing and padding.
class OnboardingGlassCard : public QFrame
{
    Q_OBJECT
public:
    OnboardingGlassCard(int spacing, int padding, QWidget *parent = nullptr);
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
};

class OnboardingChatPage : public QWidget
{
    Q_OBJECT
public:
    // `reduceMotion`: the chat's dots stay still (screenshots).
    explicit OnboardingChatPage(
        chat::VantrelChatViewModel &model, bool reduceMotion = false, QWidget *parent = nullptr);

    VantrelChatView *chatView() const { return m_chat; }
    OnboardingGlassCard *card() const { return m_card; }

private:
    OnboardingGlassCard *m_card;
    VantrelChatView *m_chat;
};

} // namespace vantrel
