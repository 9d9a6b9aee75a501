#include "Vantrel/Onboarding/Widgets/OnboardingWelcomePage.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Onboarding/Widgets/OnboardingChrome.h"
#include "Vantrel/Onboarding/Widgets/OnboardingGlyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// A glyph that renders at the screen's pixel ratio.
class GlyphLabel : public QLabel
{
public:
    GlyphLabel(QString name, int size)
        : m_name(std::move(name))
        , m_size(size)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, OnboardingGlyphs::pixmap(m_name, m_size, VantrelTheme::accent(), devicePixelRatioF()));
    }

private:
    QString m_name;
    int m_size;
};

} // namespace

QWidget *onboardingFeatureRow(
    const QString &symbol, const QString &title, const QString &subtitle, int iconWidth, int spacing, QWidget *action)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *iconBox = new QVBoxLayout;
    iconBox->setContentsMargins(0, 2, 0, 0);
    auto *icon = new GlyphLabel(symbol, 16);
    iconBox->addWidget(icon, 0, Qt::AlignHCenter);
    iconBox->addStretch(1);
    auto *iconHolder = new QWidget;
    iconHolder->setFixedWidth(iconWidth);
    iconHolder->setLayout(iconBox);
    layout->addWidget(iconHolder, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(spacing);
    texts->addWidget(OnboardingChrome::label(title, "subheadline", VantrelTheme::textPrimary(), QFont::DemiBold));
    QLabel *detail = OnboardingChrome::label(subtitle, "subheadline", VantrelTheme::textSecondary());
    detail->setWordWrap(true);
    texts->addWidget(detail);
    if (action)
        texts->addWidget(action);
    layout->addLayout(texts, 1);
    return row;
}

OnboardingWelcomePage::OnboardingWelcomePage(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(22);
    column->addWidget(OnboardingChrome::pageTitle(QStringLiteral("Welcome to Vantrel")));
    QLabel *subtitle = OnboardingChrome::pageSubtitle(
        QStringLiteral("Your personal AI agent that works across Linux, iOS, and Telegram."), 560);
    // At most two lines.
    subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
    subtitle->setMinimumHeight(subtitle->fontMetrics().lineSpacing());
    column->addWidget(subtitle, 0, Qt::AlignHCenter);
    auto *card = new OnboardingCard(14, 16);
    card->setFixedWidth(520);
    card->column()->addWidget(onboardingFeatureRow(QStringLiteral("bolt.fill"), QStringLiteral("Autonomous Agent"),
        QStringLiteral("Give it a task and it figures out the steps, uses the right tools, and gets it done.")));
    card->column()->addWidget(
        onboardingFeatureRow(QStringLiteral("desktopcomputer"), QStringLiteral("Works Everywhere"),
            QStringLiteral("Use Vantrel from the desktop app, iOS, or Telegram. Same agent, same memory.")));
    card->column()->addWidget(onboardingFeatureRow(QStringLiteral("lock.shield.fill"), QStringLiteral("Runs Locally"),
        QStringLiteral("Your data stays on your machine. The gateway runs right here on this computer.")));
    column->addWidget(card, 0, Qt::AlignHCenter);
}

} // namespace vantrel
