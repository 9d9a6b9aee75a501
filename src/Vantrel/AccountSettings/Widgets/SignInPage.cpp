#include "Vantrel/AccountSettings/Widgets/SignInPage.h"

#include "Vantrel/Account/AuthStore.h"
#include "Vantrel/Account/SignInFlow.h"
#include "Vantrel/AccountSettings/Widgets/AccountSettingsRows.h"
#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/FixedWidthWrappedLabel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

// A card: bgCard, 1-point border, radius 12.
class Card : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(path, VantrelTheme::bgCard());
        painter.setPen(QPen(VantrelTheme::borderPrimary(), 1));
        painter.drawPath(path);
    }
};

// A full-width 44-point button: glyph and headline label, 10-point corners.
class WideButton : public QPushButton
{
public:
    WideButton(const QString &icon, const QString &text, bool primary, QWidget *parent = nullptr)
        : QPushButton(parent)
        , m_primary(primary)
    {
        setFixedHeight(44);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(text);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(8);
        row->addStretch(1);
        const QColor color = primary ? QColor(Qt::white) : VantrelTheme::textPrimary();
        row->addWidget(new GlyphLabel(icon, 18, color));
        row->addWidget(AccountRowStyle::label(text, color, 1, 600));
        row->addStretch(1);
    }

    // As wide as its glyph and label need (a push button's own hint knows no text here): under a
    // larger font the card widens with it.
    QSize sizeHint() const override { return QPushButton::sizeHint().expandedTo(layout()->sizeHint()); }
    QSize minimumSizeHint() const override
    {
        return QPushButton::minimumSizeHint().expandedTo(layout()->minimumSize());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = m_primary ? VantrelTheme::accentFill() : QColor(255, 255, 255, 20);
        if (isDown())
            fill = fill.darker(115);
        else if (underMouse())
            // Lighter under the pointer, as far as its white text still reads.
            fill = m_primary ? ReadableColors::fillUnder(fill.lighter(110), QColor(Qt::white))
                             : QColor(255, 255, 255, 30);
        painter.setBrush(fill);
        painter.setPen(m_primary ? Qt::NoPen : QPen(QColor(255, 255, 255, 31), 1));
        painter.drawRoundedRect(r, 10, 10);
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(m_primary ? QColor(Qt::white) : VantrelTheme::accent(), 1.5));
            painter.drawRoundedRect(r.adjusted(2, 2, -2, -2), 8, 8);
        }
    }

private:
    bool m_primary;
};

// The benefits: as wide as their longest line in the labels' fonts as they are when laid out
// (at least its minimum width), narrower where the page leaves less, the lines then wrapping.
class BenefitColumn : public QWidget
{
public:
    using QWidget::QWidget;
    QList<QLabel *> labels;
    QSize sizeHint() const override
    {
        // A glyph 20 wide and a gap of 8 before each line.
        int natural = minimumWidth();
        for (const QLabel *label : labels)
            natural = std::max(natural, 20 + 8 + label->fontMetrics().horizontalAdvance(label->text()) + 1);
        return { natural, heightForWidth(natural) };
    }
};

QLabel *wrapped(const QString &text, const QColor &color, int delta, int weight, int maxWidth)
{
    // Measured at its own width, so the texts and buttons under it keep their height.
    QLabel *label = new FixedWidthWrappedLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + delta);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    AccountRowStyle::setColor(label, color);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    // As wide as `maxWidth` where there is room; narrower (on more lines) where a larger font
    // leaves less.
    label->setMaximumWidth(maxWidth);
    return label;
}

} // namespace

SignInPage::SignInPage(AuthStore &store, SignInFlow &flow, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_flow(flow)
{
    setObjectName(QStringLiteral("signInPage"));
    setPalette(VantrelTheme::palette());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 40, 32, 24);
    outer->setSpacing(0);

    // The form.
    m_form = new QWidget();
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(16);
    // Not aligned as a whole (each row is centred): an aligned column keeps to its size hint's
    // height, measured for lines wider than a larger font leaves them, and cut the wrapped ones.
    auto *title = AccountRowStyle::label(QStringLiteral("Sign in to Vantrel"), VantrelTheme::textPrimary(), 12, 600);
    title->setAlignment(Qt::AlignHCenter);
    form->addWidget(title, 0, Qt::AlignHCenter);
    form->addWidget(wrapped(QStringLiteral("Sign in with your Vantrel account to unlock your AI agent. No account yet? "
                                           "Create one free."),
                        VantrelTheme::textSecondary(), 1, 400, 520),
        0, Qt::AlignHCenter);
    form->addSpacing(8);

    auto *card = new Card();
    card->setMaximumWidth(420);
    card->setMinimumWidth(360);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(20, 20, 20, 20);
    cardColumn->setSpacing(0);
    m_buttons = new QWidget();
    auto *buttons = new QVBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    m_signIn = new WideButton(QStringLiteral("person.crop.circle.fill"), QStringLiteral("Sign in with Vantrel"), true);
    m_signUp = new WideButton(QStringLiteral("plus.circle.fill"), QStringLiteral("Create Free Account"), false);
    buttons->addWidget(m_signIn);
    buttons->addWidget(m_signUp);
    cardColumn->addWidget(m_buttons);
    m_waiting = new QWidget();
    auto *waiting = new QVBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(8);
    auto *spinner = new BusySpinner(22);
    spinner->setColor(VantrelTheme::accent());
    waiting->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *waitingTitle
        = AccountRowStyle::label(QStringLiteral("Waiting for sign-in\u2026"), VantrelTheme::textPrimary(), 1, 600);
    waiting->addWidget(waitingTitle, 0, Qt::AlignHCenter);
    m_waitingHint = wrapped(QStringLiteral("Complete sign-in in your browser, then come back here."),
        VantrelTheme::textSecondary(), 0, 400, 380);
    waiting->addWidget(m_waitingHint, 0, Qt::AlignHCenter);
    // No browser opened: the link to open by hand, in a browser on this computer (the sign-in
    // comes back to this app over loopback).
    m_noBrowser = new QWidget();
    auto *noBrowser = new QVBoxLayout(m_noBrowser);
    noBrowser->setContentsMargins(0, 4, 0, 0);
    noBrowser->setSpacing(8);
    m_link = new QLineEdit();
    m_link->setReadOnly(true);
    m_link->setAccessibleName(QStringLiteral("Sign-in link"));
    m_link->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: "
                                         "6px; padding: 4px 6px; selection-background-color: %4; }")
                              .arg(VantrelTheme::textPrimary().name(), VantrelTheme::bgSecondary().name(),
                                  QColor(255, 255, 255, 40).name(QColor::HexArgb), VantrelTheme::accent().name()));
    noBrowser->addWidget(m_link);
    auto *copy = new QPushButton(QStringLiteral("Copy Link"));
    copy->setCursor(Qt::PointingHandCursor);
    copy->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 6px; "
                                       "padding: 5px 14px; font-weight: 600; }"
                                       "QPushButton:focus { border: 1px solid white; }")
                            .arg(VantrelTheme::accentFill().name()));
    m_copyLink = copy;
    noBrowser->addWidget(copy, 0, Qt::AlignHCenter);
    waiting->addWidget(m_noBrowser);
    waiting->addSpacing(4);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setFlat(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 4px 10px; }"
                       "QPushButton:focus { border: 1px solid %1; border-radius: 6px; }"
                       "QPushButton:hover { color: %2; }")
            .arg(VantrelTheme::textMuted().name(), VantrelTheme::textSecondary().name()));
    m_cancel = cancel;
    waiting->addWidget(cancel, 0, Qt::AlignHCenter);
    cardColumn->addWidget(m_waiting);
    form->addWidget(card, 0, Qt::AlignHCenter);
    form->addSpacing(8);

    auto *benefits = new BenefitColumn();
    benefits->setMinimumWidth(360);
    auto *benefitColumn = new QVBoxLayout(benefits);
    benefitColumn->setContentsMargins(0, 0, 0, 0);
    benefitColumn->setSpacing(10);
    const std::pair<const char *, const char *> rows[] = {
        { "bolt.fill", "Auto-configures your AI -- no API keys to paste" },
        { "arrow.triangle.2.circlepath", "Syncs settings across all your devices" },
        { "globe", "Access your agent from the web dashboard" },
    };
    for (const auto &[icon, text] : rows) {
        auto *row = new QHBoxLayout();
        row->setSpacing(8);
        auto *glyph = new GlyphLabel(QString::fromLatin1(icon), 13, VantrelTheme::accent());
        glyph->setFixedWidth(20);
        row->addWidget(glyph);
        QLabel *label = AccountRowStyle::label(QString::fromLatin1(text), VantrelTheme::textSecondary(), 0, 400);
        benefits->labels.append(label);
        row->addWidget(label, 1);
        benefitColumn->addLayout(row);
    }
    for (QLabel *label : std::as_const(benefits->labels))
        label->setWordWrap(true);
    form->addWidget(benefits, 0, Qt::AlignHCenter);
    outer->addWidget(m_form);

    // The confirmation.
    m_confirmation = new QWidget();
    auto *done = new QVBoxLayout(m_confirmation);
    done->setContentsMargins(0, 24, 0, 0);
    done->setSpacing(12);
    done->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    done->addWidget(new GlyphLabel(QStringLiteral("checkmark.circle.fill"), 48, AccountRowStyle::systemGreen()), 0,
        Qt::AlignHCenter);
    done->itemAt(0)->widget()->setFixedSize(56, 56);
    done->addWidget(AccountRowStyle::label(QStringLiteral("You're signed in"), VantrelTheme::textPrimary(), 12, 600), 0,
        Qt::AlignHCenter);
    m_email = AccountRowStyle::label(QString(), VantrelTheme::textSecondary(), 1, 400);
    done->addWidget(m_email, 0, Qt::AlignHCenter);
    done->addWidget(wrapped(QStringLiteral("Your Vantrel account is connected. Press Next to continue setup."),
                        VantrelTheme::textSecondary(), 1, 400, 420),
        0, Qt::AlignHCenter);
    outer->addWidget(m_confirmation);
    outer->addStretch(1);

    connect(m_signIn, &QAbstractButton::clicked, this, [this] { m_flow.startAuthFlow(false); });
    connect(m_signUp, &QAbstractButton::clicked, this, [this] { m_flow.startAuthFlow(true); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_flow.cancel(); });
    connect(m_copyLink, &QAbstractButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_flow.signInLink().toString(QUrl::FullyEncoded));
        m_copyLink->setText(QStringLiteral("Copied"));
    });
    connect(&m_flow, &SignInFlow::browserUnavailableChanged, this, &SignInPage::refresh);
    connect(&m_flow, &SignInFlow::authWaitingForBrowserChanged, this, &SignInPage::refresh);
    connect(&m_store, &AuthStore::isSignedInChanged, this, &SignInPage::refresh);
    connect(&m_store, &AuthStore::emailChanged, this, &SignInPage::refresh);
    refresh();
}

void SignInPage::refresh()
{
    if (m_store.isSignedIn())
        m_face = Face::signedIn;
    else if (m_flow.authWaitingForBrowser())
        m_face = Face::waiting;
    else
        m_face = Face::buttons;
    m_form->setVisible(m_face != Face::signedIn);
    m_confirmation->setVisible(m_face == Face::signedIn);
    m_buttons->setVisible(m_face == Face::buttons);
    m_waiting->setVisible(m_face == Face::waiting);
    const bool noBrowser = m_face == Face::waiting && m_flow.browserUnavailable();
    m_waitingHint->setText(noBrowser
            ? QStringLiteral("No browser could be opened on this computer. Copy the sign-in link and open it in a "
                             "browser here, then come back.")
            : QStringLiteral("Complete sign-in in your browser, then come back here."));
    m_noBrowser->setVisible(noBrowser);
    const QString link = noBrowser ? m_flow.signInLink().toString(QUrl::FullyEncoded) : QString();
    if (m_link->text() != link) {
        m_link->setText(link);
        m_link->setCursorPosition(0);
        m_copyLink->setText(QStringLiteral("Copy Link"));
    }
    const std::optional<QString> email = m_store.email();
    m_email->setText(email ? *email : QString());
    m_email->setVisible(email.has_value());
}

void SignInPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VantrelTheme::bgPrimary());
}

} // namespace vantrel
