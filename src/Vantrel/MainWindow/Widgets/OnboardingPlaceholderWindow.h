#pragma once
// The onboarding window until onboarding itself exists: a small dark window saying that setup
// is not available in this build yet. Deletes itself when closed.

#include <QWidget>

namespace vantrel {

class OnboardingPlaceholderWindow : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingPlaceholderWindow(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vantrel
