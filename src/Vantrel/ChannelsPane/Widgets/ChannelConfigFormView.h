#pragma once
// One channel's configuration form: a spinner while the schema loads, the form for
// "channels" -> the channel when the schema describes it, else a note that it does not.

#include "Vantrel/ChannelsPane/ChannelsStoreDraftAccess.h"

#include <QWidget>

class QLabel;

namespace vantrel {

class BusySpinner;
class ConfigSchemaFormView;

class ChannelConfigFormView : public QWidget
{
    Q_OBJECT
public:
    ChannelConfigFormView(ChannelsStore *store, QString channelId, QWidget *parent = nullptr);
    ~ChannelConfigFormView() override;

    ConfigSchemaFormView *form() const { return m_form; }
    bool showsSpinner() const;
    bool showsUnavailable() const;

    static QString unavailableText();

private:
    void rebuild();

    ChannelsStore *m_store;
    QString m_channelId;
    ChannelsStoreDraftAccess m_access;
    BusySpinner *m_spinner;
    QLabel *m_unavailable;
    ConfigSchemaFormView *m_form = nullptr;
};

} // namespace vantrel
