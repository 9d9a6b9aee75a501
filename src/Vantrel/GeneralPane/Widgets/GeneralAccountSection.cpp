#include "Vantrel/GeneralPane/Widgets/GeneralAccountSection.h"

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/GeneralPane/GeneralSettingsModel.h"
#include "Vantrel/GeneralPane/Widgets/GeneralSettingsParts.h"
#include "Vantrel/GeneralPane/Widgets/StatusDot.h"
#include "Vantrel/Health/HealthStore.h"
#include "Vantrel/State/AppState.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/SettingsGlyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

using namespace GeneralSettingsParts;

namespace {

// The avatar: the letter on a circle of the accent at 20 %.
class Avatar final : public QLabel
{
public:
    explicit Avatar(QWidget *parent)
        : QLabel(parent)
    {
        setFixedSize(36, 36);
        setAlignment(Qt::AlignCenter);
        setTextFormat(Qt::PlainText);
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 1.2);
        f.setWeight(QFont::DemiBold);
        setFont(f);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = accent();
        fill.setAlphaF(0.2f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        // The accent for the initial, as far from it as 4.5:1 on the tinted disc needs, on the
        // window or on the card the row sits on.
        const QPalette &shown = palette();
        painter.setPen(ReadableColors::onBackgrounds(accent(),
            { ReadableColors::over(fill, shown.color(QPalette::Window)),
                ReadableColors::over(fill, ReadableColors::cardShade(shown)) }));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

GeneralAccountSection::GeneralAccountSection(GeneralSettingsModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *section = this;
    auto *v = new QVBoxLayout(section);
    v->setContentsMargins(0, 0, 0, 0);

    auto *out = new Card(Card::Fill::accent, 14, 12, section);
    m_signedOutCard = out;
    {
        QHBoxLayout *h = nullptr;
        QWidget *top = hrow(out, 12, &h);
        auto *icon = new QLabel(top);
        icon->setPixmap(
            SettingsGlyphs::pixmap(QStringLiteral("person.crop.circle"), 28, accent(), devicePixelRatioF()));
        h->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(QStringLiteral("Sign in to Vantrel"), TextStyle::calloutBold, top));
        QLabel *subtitle = label(
            QStringLiteral("Keep your conversations in sync across all your devices."), TextStyle::caption, top, true);
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
        h->addLayout(texts, 1);
        out->body()->addWidget(top);
        auto *signIn = new QPushButton(
            SettingsGlyphs::icon(QStringLiteral("arrow.right.circle"), 16, Qt::white), QStringLiteral("Sign In"), out);
        makeProminent(signIn);
        signIn->setMinimumHeight(34);
        connect(signIn, &QPushButton::clicked, m_model, &GeneralSettingsModel::openSignUp);
        out->body()->addWidget(signIn);
    }
    v->addWidget(out);

    auto *in = new Card(Card::Fill::grey, 12, 10, section);
    m_signedInCard = in;
    {
        QHBoxLayout *h = nullptr;
        QWidget *identity = hrow(in, 12, &h);
        m_avatar = new Avatar(identity);
        h->addWidget(m_avatar);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_accountTitle = label(QString(), TextStyle::calloutBold, identity);
        texts->addWidget(m_accountTitle);
        QHBoxLayout *mode = nullptr;
        QWidget *modeRow = hrow(identity, 6, &mode);
        m_accountDot = new StatusDot(6, modeRow);
        mode->addWidget(m_accountDot);
        m_modeLabel = label(QString(), TextStyle::caption, modeRow, true);
        mode->addWidget(m_modeLabel);
        mode->addStretch(1);
        texts->addWidget(modeRow);
        h->addLayout(texts, 1);
        auto *signOut = new QPushButton(QStringLiteral("Sign Out"), identity);
        connect(signOut, &QPushButton::clicked, m_model, &GeneralSettingsModel::signOut);
        h->addWidget(signOut);
        in->body()->addWidget(identity);
        QHBoxLayout *counts = nullptr;
        QWidget *countsRow = hrow(in, 16, &counts);
        counts->addWidget(glyphCaption(QStringLiteral("bubble.left.and.bubble.right"), &m_sessionsLabel, countsRow));
        m_channelsBox = glyphCaption(QStringLiteral("network"), &m_channelsLabel, countsRow);
        counts->addWidget(m_channelsBox);
        counts->addStretch(1);
        in->body()->addWidget(countsRow);
    }
    v->addWidget(in);

    if (AuthStore *auth = m_model->auth()) {
        connect(auth, &AuthStore::isSignedInChanged, this, &GeneralAccountSection::refreshAccount);
        connect(auth, &AuthStore::emailChanged, this, &GeneralAccountSection::refreshAccount);
    }
    if (HealthStore *health = m_model->health())
        connect(health, &HealthStore::changed, this, &GeneralAccountSection::refreshAccount);
    if (AppState *state = m_model->state())
        connect(state, &AppState::connectionModeChanged, this, &GeneralAccountSection::refreshAccount);
    refreshAccount();
}

void GeneralAccountSection::refreshAccount()
{
    AuthStore *auth = m_model->auth();
    const bool signedIn = auth && auth->isSignedIn();
    m_signedInCard->setVisible(signedIn);
    m_signedOutCard->setVisible(!signedIn);
    const std::optional<QString> email = auth ? auth->email() : std::nullopt;
    m_avatar->setText(GeneralSettingsTexts::avatarLetter(email));
    m_accountTitle->setText(GeneralSettingsTexts::accountTitle(email));
    HealthStore *health = m_model->health();
    m_accountDot->setTone(
        health ? GeneralSettingsTexts::healthTone(health->state()) : GeneralSettingsTexts::DotTone::secondary);
    if (AppState *state = m_model->state())
        m_modeLabel->setText(GeneralSettingsTexts::modeLabel(state->connectionMode()));
    const QStringList counts
        = GeneralSettingsTexts::countLabels(health ? health->snapshot() : std::optional<HealthSnapshot>());
    m_sessionsLabel->setText(counts.value(0));
    m_channelsBox->setVisible(counts.size() > 1);
    m_channelsLabel->setText(counts.value(1));
}

} // namespace vantrel
