#include "Vantrel/MainWindow/Widgets/SharePickerMenu.h"

#include "Vantrel/MainWindow/VantrelTheme.h"
#include "Vantrel/MainWindow/Widgets/HistoryGlyphs.h"
#include "Vantrel/MainWindow/Widgets/VantrelConversationView.h"
#include "Vantrel/Platform/UserFolders.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTextDocument>

namespace vantrel {

namespace {

QPointer<QFileDialog> &saveDialogSlot()
{
    static QPointer<QFileDialog> slot;
    return slot;
}

QPointer<QMessageBox> &errorBoxSlot()
{
    static QPointer<QMessageBox> slot;
    return slot;
}

const QWidget *contentOf(const QWidget *insideWindow)
{
    if (!insideWindow)
        return nullptr;
    const QWidget *window = insideWindow->window();
    if (!window || !window->isVisible())
        return nullptr;
    if (const auto *main = qobject_cast<const QMainWindow *>(window); main && main->centralWidget())
        return main->centralWidget();
    return window;
}

} // namespace

SharePickerMenu::SharePickerMenu(QString text, QString suggestedFileName, QWidget *parent)
    : QMenu(parent)
    , m_text(std::move(text))
    , m_fileName(std::move(suggestedFileName))
    , m_window(parent ? parent->window() : nullptr)
{
    setObjectName(QStringLiteral("sharePicker"));
    setAttribute(Qt::WA_DeleteOnClose);
    setPalette(VantrelTheme::palette());
    m_copy = addAction(HistoryGlyphs::icon(QStringLiteral("doc.on.doc"), 14, VantrelTheme::textSecondary()),
        QStringLiteral("Copy"), this, &SharePickerMenu::copy);
    m_save = addAction(HistoryGlyphs::icon(QStringLiteral("square.and.arrow.down"), 14, VantrelTheme::textSecondary()),
        QStringLiteral("Save as…"), this, &SharePickerMenu::saveAs);
}

SharePickerMenu::~SharePickerMenu() = default;

void SharePickerMenu::popupAt(const QPoint &globalPos, bool above)
{
    const QSize size = sizeHint();
    popup(above ? globalPos - QPoint(0, size.height()) : globalPos);
}

std::optional<QPoint> SharePickerMenu::contentOrigin(const QWidget *insideWindow)
{
    const QWidget *content = contentOf(insideWindow);
    if (!content)
        return std::nullopt;
    return content->mapToGlobal(QPoint(0, 0));
}

std::optional<QPoint> SharePickerMenu::contentBottomTrailing(const QWidget *insideWindow)
{
    const QWidget *content = contentOf(insideWindow);
    if (!content)
        return std::nullopt;
    return content->mapToGlobal(QPoint(content->width() - 100, content->height() - 10));
}

QFileDialog *SharePickerMenu::lastSaveDialog()
{
    return saveDialogSlot();
}

QMessageBox *SharePickerMenu::lastErrorBox()
{
    return errorBoxSlot();
}

void SharePickerMenu::copy()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_text);
}

void SharePickerMenu::saveAs()
{
    const QString folder = UserFolders::documentsOrHome();
    QWidget *window = m_window;
    auto *dialog = new QFileDialog(window, QStringLiteral("Save Conversation"), QDir(folder).filePath(m_fileName),
        QStringLiteral("Text files (*.txt)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setPalette(VantrelTheme::palette());
    QPointer<QWidget> owner(window);
    connect(dialog, &QFileDialog::fileSelected, dialog, [text = m_text, owner](const QString &path) {
        if (!path.isEmpty())
            saveText(path, text, owner);
    });
    saveDialogSlot() = dialog;
    dialog->open();
}

bool SharePickerMenu::saveText(const QString &path, const QString &text, QWidget *window)
{
    const std::optional<QString> error = VantrelConversationView::writeTextFile(path, text);
    if (!error)
        return true;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Save failed"),
        QStringLiteral("The conversation could not be saved."), QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(Qt::convertFromPlainText(QStringLiteral("%1\n\n%2").arg(path, *error)));
    box->setPalette(VantrelTheme::palette());
    box->setWindowModality(Qt::WindowModal);
    errorBoxSlot() = box;
    box->open();
    return false;
}

} // namespace vantrel
