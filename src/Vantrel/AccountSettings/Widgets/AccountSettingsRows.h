#pragma once
// The account settings pane's building blocks: a titled section card and its rows (an
// integration, a preference switch, a link, a button). They share one row shape (a glyph in a
// 24-point column, the label, free space, an optional trailing element) and one colour rule
// for destructive rows. Rows are keyboard reachable (Tab, Space/Enter). Drawn on VantrelTheme.

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;
class QHBoxLayout;

namespace vantrel {

class UserDefaults;

using AccountUrlOpener = std::function<bool(const QUrl &)>;

// A symbol by name, tinted, sharp at the screen's pixel ratio.
class GlyphLabel : public QLabel
{
    Q_OBJECT
public:
    GlyphLabel(const QString &symbol, int size, const QColor &color, QWidget *parent = nullptr);
    void setSymbol(const QString &symbol, const QColor &color);
    const QString &symbol() const { return m_symbol; }
    const QColor &color() const { return m_color; }

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    QString m_symbol;
    int m_size;
    QColor m_color;
};

// A plain button whose face is a row; hover and focus draw a soft highlight.
class RowButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit RowButton(QWidget *parent = nullptr);
    QHBoxLayout *rowLayout() const { return m_layout; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QHBoxLayout *m_layout;
    bool m_hover = false;
};

class SettingsSection : public QWidget
{
    Q_OBJECT
public:
    SettingsSection(const QString &title, QWidget *parent = nullptr);
    // Adds a row; rows after the first get a divider above them.
    void addRow(QWidget *row);
    QLabel *titleLabel() const { return m_title; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_title;
    QWidget *m_card;
    QVBoxLayout *m_rows;
    int m_count = 0;
};

class IntegrationRow : public QWidget
{
    Q_OBJECT
public:
    IntegrationRow(const QString &icon, const QString &name, const QString &description, const QColor &accentColor,
        const QString &connectPath, std::function<QString()> serviceBase, AccountUrlOpener openUrl,
        QWidget *parent = nullptr);
    void setConnected(bool connected);
    bool isConnected() const { return m_connected; }
    // What "Connect" opens: the service base and the path joined, when that is a valid URL.
    QUrl connectUrl() const;
    QAbstractButton *connectButton() const { return m_connect; }
    QWidget *connectedBadge() const { return m_badge; }
    GlyphLabel *glyph() const { return m_glyph; }

private:
    GlyphLabel *m_glyph;
    QAbstractButton *m_connect;
    QWidget *m_badge;
    QColor m_accent;
    QString m_path;
    std::function<QString()> m_serviceBase;
    AccountUrlOpener m_openUrl;
    bool m_connected = false;
};

// A small switch.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return { 34, 20 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class PreferenceToggle : public QWidget
{
    Q_OBJECT
public:
    // Shows `read()`; a flip calls `write(value)`.
    PreferenceToggle(const QString &icon, const QString &title, std::function<bool()> read,
        std::function<void(bool)> write, QWidget *parent = nullptr);
    ToggleSwitch *toggle() const { return m_switch; }
    void reload();

private:
    ToggleSwitch *m_switch;
    std::function<bool()> m_read;
    std::function<void(bool)> m_write;
};

class SettingsLink : public RowButton
{
    Q_OBJECT
public:
    SettingsLink(const QString &icon, const QString &title, const QString &url, bool destructive,
        AccountUrlOpener openUrl, QWidget *parent = nullptr);
    GlyphLabel *glyph() const { return m_glyph; }
    QLabel *titleLabel() const { return m_title; }
    bool hasTrailingArrow() const { return true; }

private:
    GlyphLabel *m_glyph;
    QLabel *m_title;
};

class SettingsButton : public RowButton
{
    Q_OBJECT
public:
    SettingsButton(const QString &icon, const QString &title, bool destructive, std::function<void()> action,
        QWidget *parent = nullptr);
    GlyphLabel *glyph() const { return m_glyph; }
    QLabel *titleLabel() const { return m_title; }

private:
    GlyphLabel *m_glyph;
    QLabel *m_title;
};

namespace AccountRowStyle {
// Medium-weight label in a colour.
QLabel *label(
    const QString &text, const QColor &color, int pointDelta = 0, int weight = 500, QWidget *parent = nullptr);
void setColor(QWidget *widget, const QColor &color);
QColor systemGreen();
} // namespace AccountRowStyle

} // namespace vantrel
