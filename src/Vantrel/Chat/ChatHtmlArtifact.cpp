#include "Vantrel/Chat/ChatHtmlArtifact.h"

#include "VantrelKit/Platform/PrivateFolder.h"
#include "VantrelKit/Text/GraphemeText.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace vantrel::ChatHtmlArtifact {

std::optional<Artifact> detect(const QString &text)
{
    qsizetype open = text.indexOf(QStringLiteral("```html\n"), 0, Qt::CaseInsensitive);
    qsizetype markerLength = 8;
    if (open < 0) {
        open = text.indexOf(QStringLiteral("```html\r\n"), 0, Qt::CaseInsensitive);
        markerLength = 9;
    }
    if (open < 0)
        return std::nullopt;
    const QString after = text.mid(open + markerLength);
    const qsizetype close = after.indexOf(QStringLiteral("\n```"));
    if (close < 0)
        return std::nullopt;
    QString html = after.left(close);
    if (html.endsWith(QLatin1Char('\r')))
        html.chop(1);
    if (GraphemeText::count(html) <= 100)
        return std::nullopt;
    const QString lower = html.toLower();
    if (!lower.contains(u"<html") && !lower.contains(u"<body") && !lower.contains(u"<div"))
        return std::nullopt;

    QString title = QStringLiteral("HTML Preview");
    const qsizetype titleOpen = html.indexOf(QStringLiteral("<title>"), 0, Qt::CaseInsensitive);
    const qsizetype titleClose = html.indexOf(QStringLiteral("</title>"), 0, Qt::CaseInsensitive);
    if (titleOpen >= 0 && titleClose >= 0 && titleOpen + 7 < titleClose)
        title = html.mid(titleOpen + 7, titleClose - titleOpen - 7);

    // After the closing backticks one character is skipped (a CR LF pair counts as one).
    qsizetype rest = close + 4;
    if (rest < after.size())
        rest += after.mid(rest, 2) == u"\r\n" ? 2 : 1;
    const QString remaining = (text.left(open) + after.mid(rest)).trimmed();
    return Artifact { html, title, remaining };
}

QString fileName(const QString &title)
{
    static const QRegularExpression disallowed(QStringLiteral("[^a-zA-Z0-9 ]"));
    QString name = title;
    name.remove(disallowed);
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    name = name.left(40);
    if (name.isEmpty())
        name = QStringLiteral("artifact");
    return name + QStringLiteral(".html");
}

UrlOpener desktopOpener()
{
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

QString artifactFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/html-artifacts");
}

std::optional<QString> openInBrowser(
    const QString &title, const QString &html, const UrlOpener &opener, const QString &folder)
{
    const QString dirPath = folder.isEmpty() ? artifactFolder() : folder;
    // Private to the user, also when the folder existed with wider permissions.
    constexpr QFileDevice::Permissions shared = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (PrivateFolder::ensure(dirPath, dirPath) || (QFileInfo(dirPath).permissions() & shared))
        return std::nullopt;
    QString base = fileName(title);
    base.chop(5);
    QTemporaryFile file(QDir(dirPath).filePath(base + QStringLiteral("-XXXXXX.html")));
    file.setAutoRemove(false);
    if (!file.open())
        return std::nullopt;
    const QByteArray bytes = html.toUtf8();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const QString path = file.fileName();
    file.close();
    if (!written) {
        QFile::remove(path);
        return std::nullopt;
    }
    if (opener)
        opener(QUrl::fromLocalFile(path));
    return path;
}

} // namespace vantrel::ChatHtmlArtifact
