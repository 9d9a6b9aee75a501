#pragma once
// "browser.proxy": relays one HTTP request to the local browser-control service (plain HTTP
// on the loopback address at the gateway port plus 2) and answers with the service's JSON
// answer plus the content of the local files the answer names ("path", "imagePath",
// "download.path").
//
// Safety: redirects are never followed; the local gateway's token or password goes along only
// while the app is in local mode; a named file is attached only when its real path (links
// resolved) lies inside the state folder or the temporary folder and it belongs to this user,
// is a regular file and is at most 10 MB.
//
// Failures are NodeCommandError values whose text is what the gateway sees.

#include "Vantrel/NodeMode/MacNodeRuntime.h"

#include <QNetworkRequest>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace vantrel {

class MacNodeBrowserProxy
{
public:
    struct Endpoint
    {
        QUrl baseURL;
        std::optional<QString> token;
        std::optional<QString> password;
    };

    // What came back: an HTTP status and body, or (status absent) the transport's failure.
    struct HttpAnswer
    {
        std::optional<int> status;
        QByteArray body;
        QString transportError;
    };
    using PerformRequest
        = std::function<QCoro::Task<HttpAnswer>(QNetworkRequest request, QByteArray method, QByteArray body)>;

    struct Dependencies
    {
        // Resolved afresh for every request.
        std::function<Endpoint()> endpointProvider;
        PerformRequest performRequest;
        // The folders a named file may lie in (resolved, links followed).
        std::function<QStringList()> allowedFileRoots;
    };
    // 127.0.0.1 at the local gateway port plus 2; the local gateway's credentials in local mode
    // only; the state and temporary folders; Qt's network access without redirects.
    static Dependencies live();

    static constexpr qint64 maxFileBytes = 10 * 1024 * 1024;

    explicit MacNodeBrowserProxy(Dependencies dependencies);

    // The payload text: {"result": answer, "files": [...]}; throws NodeCommandError.
    QCoro::Task<QString> request(std::optional<QString> paramsJSON);

    // The runtime's handler: refuses while `browser.enabled` is false, else relays.
    static MacNodeRuntime::Handler handler(
        std::shared_ptr<MacNodeBrowserProxy> proxy, std::function<bool()> browserControlEnabled);

    // One network access shared by the default transport.
    static PerformRequest networkTransport(std::shared_ptr<QNetworkAccessManager> network);

private:
    Dependencies m_deps;
};

} // namespace vantrel
