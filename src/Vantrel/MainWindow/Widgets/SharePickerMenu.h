#pragma once
// Offers a text to share. Linux has no share sheet, so a small menu opens at the given point
// with "Copy" (to the clipboard) and "Save as…" (a save dialog, opened not run; a failed write
// is shown in a message box). The menu deletes itself when closed.

#include <QMenu>
#include <QPointer>

#include <optional>

class QFileDialog;
class QMessageBox;

namespace vantrel {

class SharePickerMenu : public QMenu
{
    Q_OBJECT
public:
    SharePickerMenu(QString text, QString suggestedFileName, QWidget *parent);
    ~SharePickerMenu() override;

    const QString &text() const { return m_text; }
    QAction *copyAction() const { return m_copy; }
    QAction *saveAction() const { return m_save; }

    // Opens the menu with its top-left corner at `globalPos`, or with its bottom-left corner
    // there when `above` (the menu then grows upwards from the anchor).
    void popupAt(const QPoint &globalPos, bool above);

    // Where the picker anchors for a window's content: its top-left corner, and a point 100 px
    // left of its right edge and 10 px above its bottom edge. None without a visible window.
    static std::optional<QPoint> contentOrigin(const QWidget *insideWindow);
    static std::optional<QPoint> contentBottomTrailing(const QWidget *insideWindow);

    // The save dialog and the error box, made by "Save as…" (parented to the window, since the
    // menu is gone by then).
    static QFileDialog *lastSaveDialog();
    static QMessageBox *lastErrorBox();
    // Writes the text to `path`; a failure opens the error box. True on success.
    static bool saveText(const QString &path, const QString &text, QWidget *window);

private:
    void copy();
    void saveAs();

    QString m_text;
    QString m_fileName;
    QPointer<QWidget> m_window;
    QAction *m_copy = nullptr;
    QAction *m_save = nullptr;
};

} // namespace vantrel
