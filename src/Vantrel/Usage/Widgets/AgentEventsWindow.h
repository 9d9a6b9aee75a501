#pragma once
// The diagnostics view of recent agent events: a header with the title "Agent Events" and a
// Clear button, and below it one card per stored event, newest first: a badge in the stream's
// colour, the run id, the local time to the millisecond and the event's data as indented
// JSON. It follows the store live. Cards are painted on demand (only the visible ones), so a
// full store opens at once. Ctrl+C (or the context menu) copies the selected card's data.

#include <QWidget>

class QListView;
class QPushButton;

namespace vantrel {

class AgentEventListModel;
class AgentEventStore;

class AgentEventsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AgentEventsWindow(AgentEventStore *store, QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    QPushButton *clearButton() const { return m_clear; }
    AgentEventListModel *model() const { return m_model; }
    // The selected card's data (its JSON text), or empty.
    QString selectedData() const;

private:
    void copySelection();

    AgentEventListModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_clear = nullptr;
};

} // namespace vantrel
