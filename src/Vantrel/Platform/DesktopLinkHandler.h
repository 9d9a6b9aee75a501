#pragma once
// Sends the links the app opens through Qt (QDesktopServices::openUrl: chat links, help and
// settings pages, mail addresses) to the desktop URL opener while it is installed, so that they
// open where Qt's own opener gives up: with `gio open` when xdg-open is missing, and with the
// commands $BROWSER names when neither is there. A link nothing could open is logged without
// its address. Files and folders keep Qt's own opener. Main thread only; one instance, which
// the composition root installs.

#include "Vantrel/Platform/DesktopUrlOpener.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

namespace vantrel {

class DesktopLinkHandler final : public QObject
{
    Q_OBJECT
public:
    explicit DesktopLinkHandler(
        DesktopUrlOpener::Lookup lookup = DesktopUrlOpener::Lookup::system(), QObject *parent = nullptr);
    ~DesktopLinkHandler() override;

    // The schemes it takes from Qt.
    static const QStringList &schemes();

    void install();

public Q_SLOTS:
    void openLink(const QUrl &url);

private:
    DesktopUrlOpener::Lookup m_lookup;
    bool m_installed = false;
};

} // namespace vantrel
