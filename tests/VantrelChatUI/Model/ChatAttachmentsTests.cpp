// Attaching files and image data to a chat view model.
#include "ChatTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace vantrel::chat;
using namespace vantrel::chat::test;
using vantrel::test::runVoidTask;

TEST(ChatViewModelAttachments, SizeLimitTypesAndErrors)
{
    vantrel::test::IsolatedEnvironment env;
    const auto makeFile = [&](const QString &name, qint64 size, const QByteArray &content = {}) {
        QFile file(env.path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        if (size > content.size())
            file.resize(size); // sparse
        return QUrl::fromLocalFile(file.fileName());
    };
    QByteArray png;
    {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    ChatHarness h;
    const QUrl exact = makeFile(QStringLiteral("exact.bin"), 10'000'000);
    const QUrl over = makeFile(QStringLiteral("over.bin"), 10'000'001);
    // Far too large to read in a test's time: refused by its size alone.
    const QUrl huge = makeFile(QStringLiteral("huge.bin"), 64LL * 1024 * 1024 * 1024);
    runVoidTask(h.model->loadAttachments({ exact, over }));
    ASSERT_EQ(h.model->attachments().size(), 1);
    EXPECT_EQ(h.model->attachments()[0].data.size(), 10'000'000);
    EXPECT_EQ(h.model->errorText(), std::optional<QString>(QStringLiteral("Attachment over.bin exceeds 10 MB limit")));
    runVoidTask(h.model->loadAttachments({ huge }));
    EXPECT_EQ(h.model->errorText(), std::optional<QString>(QStringLiteral("Attachment huge.bin exceeds 10 MB limit")));

    ChatHarness t;
    const QUrl noExtension = makeFile(QStringLiteral("README"), 0, "text");
    const QUrl missing = QUrl::fromLocalFile(env.path(QStringLiteral("missing.txt")));
    const QUrl image = makeFile(QStringLiteral("pic.png"), 0, png);
    const QUrl pdf = makeFile(QStringLiteral("doc.pdf"), 0, "%PDF-1.4");
    runVoidTask(t.model->loadAttachments({ noExtension, missing, image, pdf, image }));
    const auto &list = t.model->attachments();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].mimeType, QStringLiteral("application/octet-stream"));
    EXPECT_EQ(list[1].mimeType, QStringLiteral("image/png"));
    EXPECT_TRUE(list[1].preview.has_value());
    EXPECT_EQ(list[2].mimeType, QStringLiteral("application/pdf"));
    EXPECT_FALSE(list[2].preview.has_value());
    EXPECT_NE(list[1].id, list[3].id);
    for (const auto &attachment : list)
        EXPECT_EQ(attachment.type, QStringLiteral("file"));
    ASSERT_TRUE(t.model->errorText().has_value());
    EXPECT_TRUE(t.model->errorText()->contains(QStringLiteral("missing.txt")));

    ChatHarness d;
    runVoidTask(d.model->addImageAttachment(
        std::nullopt, png, QStringLiteral("dropped-image.png"), QStringLiteral("image/png")));
    ASSERT_EQ(d.model->attachments().size(), 1);
    EXPECT_TRUE(d.model->attachments()[0].preview.has_value());
    d.model->removeAttachment(d.model->attachments()[0].id);
    EXPECT_TRUE(d.model->attachments().isEmpty());
}
