#pragma once
// The machine's own IPv4 addresses, and whether a URL points into the local network.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel {

namespace NetworkInterfaceIPv4 {
struct AddressEntry
{
    QString name; // interface name as the system gives it
    QString ip; // dotted decimal
    bool operator==(const AddressEntry &) const = default;
};
// Up, non-loopback interfaces' IPv4 addresses, in the system's order.
QList<AddressEntry> addresses();
} // namespace NetworkInterfaceIPv4

namespace NetworkInterfaces {
// The address of the interface named "en0" when there is one, else the first listed.
std::optional<QString> primaryIPv4Address();
std::optional<QString> primaryIPv4Address(const QList<NetworkInterfaceIPv4::AddressEntry> &entries);
} // namespace NetworkInterfaces

namespace LocalNetworkURLSupport {
// An http or https URL whose host is on the local network.
bool isLocalNetworkHTTPURL(const QUrl &url);
} // namespace LocalNetworkURLSupport

} // namespace vantrel
