#pragma once
// The notices over the chat list: an error banner at the top when the list shows something,
// an error card or the empty-state card centred when it does not.

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vantrel {

class ChatIconButton;

class ChatNoticeBanner : public QWidget
{
    Q_OBJECT
public:
    ChatNoticeBanner(const QString &symbol, const QString &title, const QString &message, const QColor &tint,
        QWidget *parent = nullptr);
    ChatIconButton *refreshButton() const { return m_refresh; }
    ChatIconButton *dismissButton() const { return m_dismiss; }
    QString title() const;
    QString message() const;

Q_SIGNALS:
    void refreshRequested();
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_message;
    ChatIconButton *m_refresh;
    ChatIconButton *m_dismiss;
};

class ChatNoticeCard : public QWidget
{
    Q_OBJECT
public:
    ChatNoticeCard(const QString &symbol, const QString &title, const QString &message, const QColor &tint,
        const QString &actionTitle = {}, QWidget *parent = nullptr);
    QString title() const;
    QString message() const;
    QPushButton *actionButton() const { return m_action; }

Q_SIGNALS:
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_action = nullptr;
};

} // namespace vantrel
