#include "Vantrel/Platform/DesktopLinkHandler.h"

#include "VantrelKit/Logging/Logger.h"

#include <QDesktopServices>

namespace vantrel {

namespace {

Logger linkLogger()
{
    return Logger::make(QStringLiteral("links"));
}

} // namespace

DesktopLinkHandler::DesktopLinkHandler(DesktopUrlOpener::Lookup lookup, QObject *parent)
    : QObject(parent)
    , m_lookup(std::move(lookup))
{
}

DesktopLinkHandler::~DesktopLinkHandler()
{
    if (!m_installed)
        return;
    for (const QString &scheme : schemes())
        QDesktopServices::unsetUrlHandler(scheme);
}

const QStringList &DesktopLinkHandler::schemes()
{
    static const QStringList all { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto") };
    return all;
}

void DesktopLinkHandler::install()
{
    if (m_installed)
        return;
    m_installed = true;
    for (const QString &scheme : schemes())
        QDesktopServices::setUrlHandler(scheme, this, "openLink");
}

void DesktopLinkHandler::openLink(const QUrl &url)
{
    const QString scheme = url.scheme();
    const bool started = DesktopUrlOpener::open(
        url, this, [scheme] { linkLogger().warning(QStringLiteral("no program could open a %1 link").arg(scheme)); },
        m_lookup);
    if (!started)
        linkLogger().warning(QStringLiteral("no program opens %1 links: install xdg-utils or set BROWSER").arg(scheme));
}

} // namespace vantrel
