#pragma once
// The settings panes' refresh control: a bordered "Refresh" button, replaced by a small
// spinner while its pane is busy.

#include <QWidget>

class QPushButton;

namespace vantrel {

class BusySpinner;

class SettingsRefreshButton : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsRefreshButton(QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    QPushButton *button() const { return m_button; }

Q_SIGNALS:
    void triggered();

private:
    bool m_loading = false;
    QPushButton *m_button;
    BusySpinner *m_spinner;
};

} // namespace vantrel
