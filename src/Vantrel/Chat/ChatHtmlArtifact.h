#pragma once
// An HTML document in an assistant reply: found in a fenced "html" block of more than 100
// characters that holds <html, <body or <div, shown as a card instead of a code block.
// Opening it in the browser writes it into a private folder of the user first.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vantrel::ChatHtmlArtifact {

struct Artifact
{
    QString html;
    QString title;
    QString remainingText;
    friend bool operator==(const Artifact &, const Artifact &) = default;
};

std::optional<Artifact> detect(const QString &text);

// The title's ASCII letters, digits and spaces (spaces as "-"), at most 40, plus ".html";
// "artifact.html" when nothing is left.
QString fileName(const QString &title);

// Opens a URL outside the app (the desktop's handler); tests record instead.
using UrlOpener = std::function<bool(const QUrl &)>;
UrlOpener desktopOpener();

// The folder artifacts are written to: private to the user (0700), created when missing.
QString artifactFolder();

// Writes the HTML under a unique name in `folder` (the artifact folder when empty) and opens
// the file only after the write succeeded. Returns the written path, or nothing on failure.
std::optional<QString> openInBrowser(
    const QString &title, const QString &html, const UrlOpener &opener, const QString &folder = {});

} // namespace vantrel::ChatHtmlArtifact
