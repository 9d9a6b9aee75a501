#include "Vantrel/Chat/Widgets/ChatViewEnvironment.h"

#include "Vantrel/Chat/ChatScreenshot.h"
#include "VantrelKit/Async/AsyncPromise.h"

#include <QFileDialog>

namespace vantrel {

namespace {
ChatViewEnvironment::HtmlPreviewFactory &defaultHtmlPreview()
{
    static ChatViewEnvironment::HtmlPreviewFactory factory;
    return factory;
}
} // namespace

void ChatViewEnvironment::setDefaultHtmlPreview(HtmlPreviewFactory factory)
{
    defaultHtmlPreview() = std::move(factory);
}

ChatViewEnvironment ChatViewEnvironment::standard()
{
    ChatViewEnvironment environment;
    environment.makeHtmlPreview = defaultHtmlPreview();
    environment.chooseFiles = [](QWidget *parent) -> QCoro::Task<QList<QUrl>> {
        auto *dialog = new QFileDialog(parent, QStringLiteral("Select files to attach"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setNameFilters({ QStringLiteral("Attachments (*.png *.jpg *.jpeg *.gif *.heic *.webp *.bmp *.tiff "
                                                "*.pdf *.txt *.md *.xls *.xlsx *.ods *.ppt *.pptx *.odp *.key *.doc "
                                                "*.docx *.csv)") });
        const auto answer = AsyncPromise<QList<QUrl>>::create();
        QObject::connect(dialog, &QDialog::finished, dialog, [answer, dialog](int result) {
            answer->resolve(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
        });
        dialog->open();
        const QList<QUrl> urls = co_await answer->wait();
        co_return urls;
    };
    environment.takeScreenshot = []() -> QCoro::Task<std::optional<QByteArray>> {
        ChatScreenshot screenshot = ChatScreenshot::forThisSession();
        const auto data = co_await screenshot.capture();
        co_return data;
    };
    return environment;
}

} // namespace vantrel
