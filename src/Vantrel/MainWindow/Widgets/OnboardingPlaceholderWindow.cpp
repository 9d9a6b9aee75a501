#include "Vantrel/MainWindow/Widgets/OnboardingPlaceholderWindow.h"

#include "Vantrel/MainWindow/VantrelTheme.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

OnboardingPlaceholderWindow::OnboardingPlaceholderWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("OnboardingWindow"));
    setWindowTitle(QStringLiteral("Welcome to Vantrel"));
    setPalette(VantrelTheme::palette());
    setAttribute(Qt::WA_WindowPropagation);
    setFixedSize(520, 320);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 32);
    auto *title = new QLabel(QStringLiteral("Welcome to Vantrel"), this);
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto *body = new QLabel(QStringLiteral("Sign in and set up Vantrel to start chatting with your agent. "
                                           "The main window opens once your account is signed in."),
        this);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    QPalette muted = body->palette();
    muted.setColor(QPalette::WindowText, VantrelTheme::textSecondary());
    body->setPalette(muted);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(body);
    layout->addStretch(1);
    layout->addWidget(close, 0, Qt::AlignRight);
}

void OnboardingPlaceholderWindow::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), VantrelTheme::bgPrimary());
}

} // namespace vantrel
