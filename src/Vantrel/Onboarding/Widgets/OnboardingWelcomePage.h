#pragma once
// The first page: the greeting, a one-line subtitle and three feature rows in a card.

#include <QWidget>

namespace vantrel {

class OnboardingWelcomePage : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingWelcomePage(QWidget *parent = nullptr);
};

// An icon-title-subtitle row: the symbol in the accent, the title above the wrapping subtitle.
QWidget *onboardingFeatureRow(const QString &symbol, const QString &title, const QString &subtitle, int iconWidth = 24,
    int spacing = 3, QWidget *action = nullptr);

} // namespace vantrel
