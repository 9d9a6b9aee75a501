#pragma once
// The notice overlay's card: a non-activating panel from the overlay factory with a title and
// a body shown as plain text. Made on first use; a click anywhere on it reports to the owner.

#include "Vantrel/Overlay/NotifyOverlayView.h"

#include <QObject>

class QLabel;
class QWidget;

namespace vantrel {

class NotifyOverlayPanel final : public QObject, public NotifyOverlayView
{
    Q_OBJECT
public:
    NotifyOverlayPanel();
    ~NotifyOverlayPanel() override;

    void setClickHandler(std::function<void()> clicked) override { m_clicked = std::move(clicked); }
    void present(const QString &title, const QString &body, const QRect &frame, bool wasVisible) override;
    void dismiss(std::function<void()> hidden) override;
    bool exists() const override { return m_window != nullptr; }

    QWidget *window() const { return m_window; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensureWindow();

    std::function<void()> m_clicked;
    QWidget *m_window = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_body = nullptr;
};

} // namespace vantrel
