#pragma once
// The rows of onboarding's connected-services lists and the Telegram block they share: an
// integration row (symbol, title over subtitle, then "Connected" or a "Connect" button), a
// connected-service row (symbol, title with a "Connected" badge, subtitle), the QR pairing
// view, and the Telegram block that follows OnboardingConnectedServices through its faces
// (connect button, QR pairing, connected). Texts from the service are shown as plain text.

#include "Vantrel/Onboarding/QrCodeMatrix.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace vantrel {

class BusySpinner;
class OnboardingConnectedServices;

// A symbol in a 26-point column, tinted, sharp at the screen's pixel ratio.
class OnboardingServiceGlyph : public QWidget
{
    Q_OBJECT
public:
    OnboardingServiceGlyph(QString symbol, QColor color, int size = 18, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    const QString &symbol() const { return m_symbol; }
    const QColor &color() const { return m_color; }
    QSize sizeHint() const override { return { 26, m_size + 2 }; }

    // Onboarding's own symbols first ("qrcode", "envelope.open.fill", "quote.bubble.fill"),
    // then the account pane's.
    static QPixmap pixmap(const QString &symbol, int size, const QColor &color, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QColor m_color;
    int m_size;
};

namespace OnboardingServiceRows {

QColor green();
// The Telegram button colour: sRGB 0, 0.533, 0.8.
QColor telegramBlue();

// A "Connected" or "Connect" row; `connect` runs on the button (none: no button).
class IntegrationRow : public QWidget
{
    Q_OBJECT
public:
    IntegrationRow(const QString &title, const QString &subtitle, const QString &symbol, std::function<void()> connect,
        QWidget *parent = nullptr);
    void setConnected(bool connected);
    bool isConnected() const { return m_connected; }
    QPushButton *connectButton() const { return m_button; }
    QWidget *connectedLabel() const { return m_connectedLabel; }
    OnboardingServiceGlyph *glyph() const { return m_glyph; }

private:
    OnboardingServiceGlyph *m_glyph;
    QPushButton *m_button;
    QWidget *m_connectedLabel;
    bool m_connected = false;
};

class ConnectedServiceRow : public QWidget
{
    Q_OBJECT
public:
    ConnectedServiceRow(const QString &title, const QString &subtitle, const QString &symbol, bool connected,
        QWidget *parent = nullptr);
    void setSubtitle(const QString &subtitle);
    void setConnected(bool connected);
    bool isConnected() const { return m_connected; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QWidget *badge() const { return m_badge; }

private:
    OnboardingServiceGlyph *m_glyph;
    QLabel *m_subtitle;
    QWidget *m_badge;
    bool m_connected = false;
};

} // namespace OnboardingServiceRows

// A QR code of a link, drawn at 140 × 140 points with whole device pixels per module (no
// smoothing), clipped to radius 8; "QR failed" on white when no code can be made.
class OnboardingQrCodeView : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingQrCodeView(QWidget *parent = nullptr);
    void setLink(const QString &link);
    bool hasCode() const { return m_code.has_value(); }
    QSize sizeHint() const override { return { side, side }; }
    static constexpr int side = 140;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_link;
    std::optional<QrCodeMatrix> m_code;
};

// The QR pairing view: header, the code, "Open in Telegram" and the waiting line.
class OnboardingTelegramPairingView : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingTelegramPairingView(OnboardingConnectedServices &services, QWidget *parent = nullptr);
    void sync();
    OnboardingQrCodeView *code() const { return m_code; }
    QPushButton *openButton() const { return m_open; }

private:
    OnboardingConnectedServices &m_services;
    OnboardingQrCodeView *m_code;
    QPushButton *m_open;
};

// The Telegram entry of a page. The connect-tools page shows an integration row with a
// "Connect" button; the ready page a connected-service row over the "Connect Telegram"
// button. Both show the pairing error under it, the QR pairing view while a link waits, and
// the connected row once Telegram is connected.
class OnboardingTelegramBlock : public QWidget
{
    Q_OBJECT
public:
    enum class Style { connectTools, ready };
    OnboardingTelegramBlock(OnboardingConnectedServices &services, Style style, QWidget *parent = nullptr);

    QPushButton *connectButton() const { return m_connect; }
    QLabel *errorLabel() const { return m_error; }
    OnboardingTelegramPairingView *pairingView() const { return m_pairing; }
    OnboardingServiceRows::ConnectedServiceRow *connectedRow() const { return m_connected; }
    QWidget *idleFace() const { return m_idle; }

private:
    void sync();

    OnboardingConnectedServices &m_services;
    Style m_style;
    QWidget *m_idle;
    QPushButton *m_connect;
    BusySpinner *m_spinner = nullptr;
    QLabel *m_qrGlyph = nullptr;
    QLabel *m_error;
    OnboardingTelegramPairingView *m_pairing;
    OnboardingServiceRows::ConnectedServiceRow *m_connected;
};

} // namespace vantrel
