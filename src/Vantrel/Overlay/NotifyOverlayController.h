#pragma once
// A small floating card with a title and a body in the top-right corner of the primary
// screen: an in-app alternative to a desktop notification. It slides in, follows the height
// of its text, and goes away after a delay or when clicked. Text is shown as plain text.
//
// This is the card's logic (its model, size, place and dismiss timer); the card itself is a
// NotifyOverlayView, made by the views.

#include "Vantrel/Overlay/NotifyOverlayView.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <memory>

class QFont;
class QTimer;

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
    static constexpr int spacing = 6;
    static constexpr int bodyMaxLines = 4;

    explicit NotifyOverlayController(std::unique_ptr<NotifyOverlayView> view, QObject *parent = nullptr);
    ~NotifyOverlayController() override;

    static NotifyOverlayController &shared();

    // A delay of 0 or less keeps the card until it is clicked.
    void present(const QString &title, const QString &body, double autoDismissAfterSeconds);
    void dismiss();

    const Model &model() const { return m_model; }
    NotifyOverlayView &view() const { return *m_view; }
    int measuredHeight() const;
    // The card's height for this title and body: one line of title, at most four of body.
    static int heightFor(const QString &title, const QString &body);
    QRect targetFrame() const;

    static QFont titleFont();
    static QFont bodyFont();

Q_SIGNALS:
    void modelChanged();

private:
    Model m_model;
    std::unique_ptr<NotifyOverlayView> m_view;
    QTimer *m_dismissTimer = nullptr;
};

} // namespace vantrel
