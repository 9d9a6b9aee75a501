#include "Vantrel/AccountSettings/Widgets/OnboardingSignInWindow.h"

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/AccountSettings/Widgets/SignInPage.h"
#include "Vantrel/MainWindow/VantrelTheme.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantrel {

OnboardingSignInWindow::OnboardingSignInWindow(
    AuthStore &store, SignInFlow &flow, std::function<void()> next, QWidget *parent)
    : QWidget(parent)
    , m_page(new SignInPage(store, flow))
    , m_next(new QPushButton(QStringLiteral("Next")))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Welcome to Vantrel"));
    resize(630, 830);
    setPalette(VantrelTheme::palette());
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, VantrelTheme::bgPrimary());
    setPalette(background);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // On a screen too short for the page it scrolls; "Next" stays in sight below it.
    auto *pageArea = new QScrollArea;
    pageArea->setFrameShape(QFrame::NoFrame);
    pageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageArea->setWidgetResizable(true);
    pageArea->setAutoFillBackground(false);
    pageArea->viewport()->setAutoFillBackground(false);
    pageArea->setWidget(m_page);
    column->addWidget(pageArea, 1);
    auto *bar = new QHBoxLayout();
    bar->setContentsMargins(24, 12, 24, 20);
    bar->addStretch(1);
    m_next->setDefault(true);
    m_next->setMinimumWidth(96);
    m_next->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; "
                       "padding: 7px 18px; font-weight: 600; }"
                       "QPushButton:disabled { background: rgba(255,255,255,0.08); color: %2; }"
                       "QPushButton:focus { border: 1px solid white; }")
            .arg(VantrelTheme::accentFill().name(), VantrelTheme::textMuted().name()));
    bar->addWidget(m_next);
    column->addLayout(bar);
    const auto refreshNext = [this, &store] { m_next->setEnabled(store.isSignedIn()); };
    refreshNext();
    connect(&store, &AuthStore::isSignedInChanged, this, refreshNext);
    connect(m_next, &QPushButton::clicked, this, [next] {
        if (next)
            next();
    });
}

} // namespace vantrel
