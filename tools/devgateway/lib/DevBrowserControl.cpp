#include "DevBrowserControl.h"

#include "DevGatewayAuth.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <array>

namespace vantrel::devgateway {

namespace {

constexpr qsizetype maxHeadBytes = 16 * 1024;
constexpr qsizetype maxBodyBytes = 64 * 1024;

QByteArray devBrowserControlJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray errorBody(const QString &text)
{
    return devBrowserControlJson({ { QStringLiteral("error"), text } });
}

const char *reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    default:
        return "Internal Server Error";
    }
}

QByteArray devBrowserControlResponse(int status, const QByteArray &body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

// The value of one header (name in lower case), trimmed; empty when absent.
QByteArray header(const QByteArray &headers, const QByteArray &name)
{
    for (const QByteArray &line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Red, yellow and green, as a window bar has them.
const std::array<std::array<char, 3>, 3> windowDots { { { char(0xFF), char(0x5F), char(0x57) },
    { char(0xFE), char(0xBC), char(0x2E) }, { char(0x28), char(0xC8), char(0x40) } } };

quint32 crc32(const QByteArray &bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1U) ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFFU] ^ (crc >> 8U);
    return crc ^ 0xFFFFFFFFU;
}

void appendBigEndian(QByteArray &out, quint32 value)
{
    out.append(char(value >> 24U)).append(char(value >> 16U)).append(char(value >> 8U)).append(char(value));
}

void appendChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    appendBigEndian(out, quint32(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    out.append(typed);
    appendBigEndian(out, crc32(typed));
}

} // namespace

DevBrowserControl::DevBrowserControl(QString token, QString password, QObject *parent)
    : QTcpServer(parent)
    , m_token(std::move(token))
    , m_password(std::move(password))
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        }
    });
}

bool DevBrowserControl::start(quint16 port)
{
    return listen(QHostAddress::LocalHost, port);
}

QString DevBrowserControl::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void DevBrowserControl::serve(QTcpSocket *socket)
{
    const QByteArray buffered = socket->peek(maxHeadBytes + maxBodyBytes + 4);
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffered.size() > maxHeadBytes)
            socket->abort();
        return;
    }
    const QByteArray head = buffered.left(end);
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QByteArray requestLine = lineEnd < 0 ? head : head.left(lineEnd);
    const QByteArray headers = lineEnd < 0 ? QByteArray() : head.mid(lineEnd + 2);
    bool ok = true;
    const QByteArray lengthText = header(headers, "content-length");
    const qsizetype length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
    Answer result;
    if (!ok || length < 0) {
        result = { 400, errorBody(QStringLiteral("bad Content-Length")) };
    } else if (length > maxBodyBytes) {
        result = { 413, errorBody(QStringLiteral("body too large")) };
    } else {
        if (buffered.size() < end + 4 + length)
            return; // the rest of the body is still on its way
        const QList<QByteArray> parts = requestLine.split(' ');
        result = answer(parts.value(0), parts.value(1), headers);
    }
    socket->readAll();
    socket->write(devBrowserControlResponse(result.status, result.body));
    socket->disconnectFromHost();
}

bool DevBrowserControl::authorised(const QByteArray &headers) const
{
    if (m_token.isEmpty() && m_password.isEmpty())
        return true;
    const QString authorization = QString::fromUtf8(header(headers, "authorization"));
    if (!m_token.isEmpty() && authorization.startsWith(QLatin1String("Bearer "))
        && secretEquals(authorization.mid(7).trimmed(), m_token))
        return true;
    const QString password = QString::fromUtf8(header(headers, "x-vantrel-password"));
    return !m_password.isEmpty() && !password.isEmpty() && secretEquals(password, m_password);
}

DevBrowserControl::Answer DevBrowserControl::answer(
    const QByteArray &method, const QByteArray &target, const QByteArray &headers)
{
    if (!authorised(headers))
        return { 401, errorBody(QStringLiteral("unauthorized")) };
    const QUrl url(QString::fromUtf8(target));
    const QString path = url.path();
    QString profile = QUrlQuery(url).queryItemValue(QStringLiteral("profile"), QUrl::FullyDecoded).trimmed();
    if (profile.isEmpty())
        profile = QStringLiteral("vantrel");
    const bool get = method == "GET";
    const bool post = method == "POST";
    if (path == QLatin1String("/")) {
        if (!get)
            return { 405, errorBody(QStringLiteral("use GET")) };
        return { 200,
            devBrowserControlJson({ { QStringLiteral("ok"), true }, { QStringLiteral("running"), true },
                { QStringLiteral("profile"), profile }, { QStringLiteral("tabs"), 1 } }) };
    }
    if (path == QLatin1String("/screenshot")) {
        if (!post)
            return { 405, errorBody(QStringLiteral("use POST")) };
        return screenshot(profile);
    }
    return { 404, errorBody(QStringLiteral("not found: ") + path) };
}

DevBrowserControl::Answer DevBrowserControl::screenshot(const QString &profile)
{
    if (!m_folder) {
        auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vantrel-devbrowser-XXXXXX"));
        if (!folder->isValid())
            return { 500, errorBody(QStringLiteral("cannot make the screenshot folder: ") + folder->errorString()) };
        m_folder = std::move(folder);
    }
    const QString path = m_folder->filePath(QStringLiteral("screenshot-%1.png").arg(++m_count));
    QFile file(path);
    // This user's alone; a name already there (planted) is never written through.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(screenshotPng(320, 200)) < 0 || !file.flush())
        return { 500, errorBody(QStringLiteral("cannot write the screenshot: ") + file.errorString()) };
    file.close();
    m_written.append(path);
    while (m_written.size() > keptScreenshots)
        QFile::remove(m_written.takeFirst());
    return { 200,
        devBrowserControlJson({ { QStringLiteral("ok"), true }, { QStringLiteral("path"), path },
            { QStringLiteral("targetId"), QStringLiteral("dev-tab-1") }, { QStringLiteral("profile"), profile } }) };
}

QByteArray DevBrowserControl::screenshotPng(int width, int height)
{
    // Raw rows of RGB, each after its filter byte (0: none).
    QByteArray raw;
    raw.reserve(qsizetype(height) * (1 + qsizetype(width) * 3));
    const int bar = qMax(1, height / 8);
    for (int y = 0; y < height; ++y) {
        raw.append('\0');
        for (int x = 0; x < width; ++x) {
            if (y < bar) {
                // The window bar with its three dots.
                const int dot = (x - bar) / bar;
                const bool onDot
                    = x >= bar && dot < 3 && (x - bar) % bar < bar * 2 / 3 && y > bar / 6 && y < bar - bar / 6;
                if (onDot)
                    raw.append(windowDots.at(std::size_t(dot)).data(), 3);
                else
                    raw.append(char(0xE4)).append(char(0xE6)).append(char(0xEB));
                continue;
            }
            raw.append(char(0x4F + (0xB0 * x) / (width * 2)))
                .append(char(0x7C + (0x60 * y) / (height * 2)))
                .append(char(0xFF - (0x30 * x) / width));
        }
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGB
    appendChunk(png, "IHDR", header);
    // qCompress gives a zlib stream behind a four-byte length of its own.
    appendChunk(png, "IDAT", qCompress(raw, 9).mid(4));
    appendChunk(png, "IEND", {});
    return png;
}

} // namespace vantrel::devgateway
