#pragma once
// The fixed part of the status menu: the status header (which is also the pause switch) and
// the commands. Built as rows from what it reads of the app; the widget layer shows them.
// Also keeps the voice-wake microphone name and the push-to-talk shortcuts up to date
// while the menu is shown.

#include "Vantrel/StatusItem/MenuContentInputs.h"
#include "Vantrel/StatusItem/MenuRow.h"
#include "Vantrel/StatusItem/StatusMenuEnvironment.h"
#include "Vantrel/Usage/WorkActivitySource.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

namespace vantrel {

class MenuContent : public QObject
{
    Q_OBJECT
public:
    MenuContent(MenuContentInputs *inputs, WorkActivitySource *activity, MenuContentActions *actions,
        int micRefreshDebounceMs = 300, QObject *parent = nullptr);

    // The rows from the status header to "Quit".
    QList<MenuRow> rows() const;
    QString modeTitle() const;
    MenuRow::StatusLine healthStatus() const;

    // Lifecycle of the shown content.
    void appear();
    void disappear();
    // An audio device came or went; reloads after the debounce.
    void audioDevicesChanged();
    QList<AudioInputDevice> availableMics() const { return m_availableMics; }
    void loadMicrophones();
    QList<AudioInputDevice> filterAliveInputs(const QList<AudioInputDevice> &devices) const;
    void setPushToTalkShortcutsEnabled(bool enabled);

private:
    MenuContentInputs *m_inputs;
    WorkActivitySource *m_activity;
    MenuContentActions *m_actions;
    QList<AudioInputDevice> m_availableMics;
    QTimer m_micRefresh;
    bool m_shown = false;
};

} // namespace vantrel
