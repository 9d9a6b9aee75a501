#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QToolButton;
class QVBoxLayout;

namespace vantrel {

struct ChatViewEnvironment;

// A sizeable HTML document of a reply as a small browser window: title bar, preview or
// source, and "Open" in the browser.
class HTMLArtifactCard : public QWidget
{
    Q_OBJECT
public:
    enum class ViewMode { preview, code };
    HTMLArtifactCard(
        const QString &title, const QString &html, const ChatViewEnvironment *environment, QWidget *parent = nullptr);
    ViewMode mode() const { return m_mode; }
    void setMode(ViewMode mode);
    // Writes the page into the private artifact folder and opens it; the path written.
    std::optional<QString> openInBrowser();
    static constexpr int contentHeight = 360;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void showContent();
    QString m_title;
    QString m_html;
    const ChatViewEnvironment *m_environment;
    ViewMode m_mode = ViewMode::preview;
    bool m_hovered = false;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_content = nullptr;
    QToolButton *m_previewToggle = nullptr;
    QToolButton *m_codeToggle = nullptr;
};

} // namespace vantrel
