#pragma once
// The nodes section of the status menu: a row for the gateway itself, then the connected
// devices (paired first, by name), each with a submenu whose items copy a value. Builds rows
// only; the injector decides where they go and when they are rebuilt. Main thread only.

#include "Vantrel/Pairing/NodesSource.h"
#include "Vantrel/StatusItem/InjectableMenu.h"
#include "Vantrel/StatusItem/MenuRow.h"
#include "Vantrel/StatusItem/StatusMenuEnvironment.h"

#include <QObject>
#include <QPointer>

namespace vantrel {

class MenuNodesSection : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        StatusMenuEnvironment *environment = nullptr;
        NodesSource *nodes = nullptr;
    };

    explicit MenuNodesSection(Services services, QObject *parent = nullptr);

    // Inserts the section's rows at `index`, each tagged `withTag`.
    void insertRows(InjectableMenu &menu, int index, double width, int withTag);

    NodeInfo gatewayEntry() const;
    QList<NodeInfo> sortedNodeEntries() const;
    MenuModel buildNodeSubmenu(const NodeInfo &entry, double width);
    // Takes the represented object of the chosen item.
    void copyNodeValue(const QVariant &represented);

private:
    MenuRow makeNodeItem(const NodeInfo &entry, double width, int withTag);
    MenuRow makeNodeCopyItem(const QString &label, const QString &value);

    Services m_services;
};

} // namespace vantrel
