#pragma once
// One task of the Tasks tab: a status badge, the title, when it fires next or last ran, the
// channel its result is announced on, a status pill and a delete button. Its menu (right click,
// the menu key, Shift+F10 or Return while focused) runs the task at once, opens its
// conversation, edits, pauses or deletes it; Delete while focused asks to delete. The card keeps
// no state but the task it shows; the tab updates it in place.

#include "Vantrel/Tasks/CronModels.h"

#include <QLocale>
#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace vantrel {

class StatusPill;

class CronTaskCard : public QWidget
{
    Q_OBJECT
public:
    explicit CronTaskCard(QWidget *parent = nullptr);

    void setJob(const CronJob &job, qint64 nowMs, const QLocale &locale);
    const CronJob &job() const { return m_job; }

    // The context menu for the current task (the caller owns it).
    QMenu *makeMenu(QWidget *parent);

    // ---- for tests and screenshots ----
    QString titleText() const;
    QString timeText() const;
    QString deliveryText() const;
    QString pillText() const;
    QColor tint() const { return m_tint; }
    bool showsRetryHint() const;
    QToolButton *deleteButton() const { return m_delete; }

Q_SIGNALS:
    void runNowRequested(const CronJob &job);
    void viewConversationRequested(const QString &sessionKey);
    void editRequested(const CronJob &job);
    void pauseRequested(const CronJob &job);
    void deleteRequested(const CronJob &job);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void popUpMenu(const QPoint &globalPos);

    CronJob m_job;
    QColor m_tint;
    QLabel *m_badge;
    QLabel *m_title;
    QWidget *m_timeRow;
    QLabel *m_timeIcon;
    QLabel *m_timeText;
    QWidget *m_deliveryRow;
    QLabel *m_deliveryIcon;
    QLabel *m_deliveryText;
    QWidget *m_metaRow;
    StatusPill *m_pill;
    QLabel *m_retry;
    QToolButton *m_delete;
};

} // namespace vantrel
