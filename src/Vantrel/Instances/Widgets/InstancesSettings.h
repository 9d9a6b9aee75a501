#pragma once
// The settings window's "Instances" pane: what the gateway lists as present, one row per
// entry of the instances store, with a device icon, the host, a presence light (Active, Idle,
// Stale), the address, version, device or platform, mode, the user's idle time and when and
// why the entry was last updated. The header's Refresh asks the store at once; a row's
// context menu (or Ctrl+C on a focused row) copies the entry's summary as plain text.
//
// Showing the pane starts the store and hiding it stops it (the store counts), so one store
// serves the process. Text from the gateway is shown as plain text.

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantrel {

class InstancesStore;
struct InstanceInfo;

class InstancesSettings : public QWidget
{
    Q_OBJECT
public:
    // `nowMs`: milliseconds since 1970; unset: the system clock.
    explicit InstancesSettings(InstancesStore *store, std::function<double()> nowMs = {}, QWidget *parent = nullptr);

    InstancesStore *store() const { return m_store; }
    QPushButton *refreshButton() const { return m_refresh; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *emptyLabel() const { return m_empty; }
    // The row widgets, in the store's order.
    QList<QWidget *> rows() const;

    // The tooltip form of outside text: escaped, so markup in it shows as typed.
    static QString plainToolTip(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QWidget *makeRow(const InstanceInfo &info);
    double nowMs() const;

    InstancesStore *m_store = nullptr;
    std::function<double()> m_nowMs;
    QPushButton *m_refresh = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    bool m_started = false;
};

} // namespace vantrel
