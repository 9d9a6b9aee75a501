#pragma once
// A small floating card with a title and a body in the top-right corner of the primary
// screen: an in-app alternative to a desktop notification. It slides in, follows the height
// of its text, and goes away after a delay or when clicked. Text is shown as plain text.

#include <QObject>
#include <QRect>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

namespace vantrel {

class NotifyOverlayController : public QObject
{
    Q_OBJECT
public:
    struct Model
    {
        QString title;
        QString body;
        bool isVisible = false;
    };

    static constexpr int width = 360;
    static constexpr int padding = 12;
    static constexpr int maxHeight = 220;
    static constexpr int minHeight = 64;

    explicit NotifyOverlayController(QObject *parent = nullptr);
    ~NotifyOverlayController() override;

    static NotifyOverlayController &shared();

    // A delay of 0 or less keeps the card until it is clicked.
    void present(const QString &title, const QString &body, double autoDismissAfterSeconds);
    void dismiss();

    const Model &model() const { return m_model; }
    QWidget *window() const { return m_window; }
    int measuredHeight() const;
    QRect targetFrame() const;

Q_SIGNALS:
    void modelChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureWindow();
    void presentWindow();

    Model m_model;
    QWidget *m_window = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_body = nullptr;
    QTimer *m_dismissTimer = nullptr;
};

} // namespace vantrel
