#include "PermissionStatusList.h"

#include "PermissionPalette.h"
#include "PermissionRow.h"
#include "VantrelKit/Async/Detached.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

PermissionStatusList::PermissionStatusList(
    PermissionStatusMap status, PermissionGrantFlow::Dependencies flow, QWidget *parent)
    : QWidget(parent)
    , m_flow(new PermissionGrantFlow(std::move(flow), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (const Capability capability : CapabilityList::allCases) {
        auto *row = new PermissionRow(capability, isGranted(status, capability), false, false, this);
        connect(row, &PermissionRow::action, this, [this, capability] {
            runDetached(m_flow->handle(capability), QStringLiteral("Permissions: handle a request"));
        });
        m_rows.emplace(capability, row);
        layout->addWidget(row);
    }
    m_refresh = new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh")), QStringLiteral("Refresh"), this);
    m_refresh->setToolTip(QStringLiteral("Refresh status"));
    m_refresh->setFont(PermissionPalette::footnoteFont(font()));
    connect(m_refresh, &QPushButton::clicked, this,
        [this] { runDetached(m_flow->refreshOnce(), QStringLiteral("Permissions: refresh status")); });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 2, 0, 0);
    buttonRow->addWidget(m_refresh);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    connect(m_flow, &PermissionGrantFlow::pendingCapabilityChanged, this, &PermissionStatusList::showPending);
}

void PermissionStatusList::setStatus(const PermissionStatusMap &status)
{
    for (const auto &[capability, row] : m_rows)
        row->setStatus(isGranted(status, capability));
}

PermissionRow *PermissionStatusList::row(Capability capability) const
{
    const auto it = m_rows.find(capability);
    return it == m_rows.end() ? nullptr : it->second;
}

void PermissionStatusList::showPending()
{
    const auto pending = m_flow->pendingCapability();
    for (const auto &[capability, row] : m_rows)
        row->setPending(pending == capability);
}

} // namespace vantrel
