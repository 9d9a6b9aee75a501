#include "Vantrel/ChannelsPane/Widgets/ChannelConfigFormView.h"

#include "Vantrel/ChannelsPane/Widgets/ConfigSchemaFormView.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

ChannelConfigFormView::ChannelConfigFormView(ChannelsStore *store, QString channelId, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_channelId(std::move(channelId))
    , m_access(store)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusySpinner(16, this);
    m_spinner->setAccessibleName(QStringLiteral("Loading"));
    layout->addWidget(m_spinner, 0, Qt::AlignLeft);
    m_unavailable = new QLabel(unavailableText(), this);
    m_unavailable->setTextFormat(Qt::PlainText);
    QFont caption = m_unavailable->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_unavailable->setFont(caption);
    m_unavailable->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_unavailable);
    connect(store, &ChannelsStore::configSchemaLoadingChanged, this, &ChannelConfigFormView::rebuild);
    connect(store, &ChannelsStore::configSchemaChanged, this, &ChannelConfigFormView::rebuild);
    const auto sync = [this] {
        if (m_form)
            m_form->sync();
    };
    connect(store, &ChannelsStore::configDraftChanged, this, sync);
    connect(store, &ChannelsStore::configUiHintsChanged, this, sync);
    rebuild();
}

ChannelConfigFormView::~ChannelConfigFormView() = default;

QString ChannelConfigFormView::unavailableText()
{
    return QStringLiteral("Schema unavailable for this channel.");
}

bool ChannelConfigFormView::showsSpinner() const
{
    return !m_spinner->isHidden();
}

bool ChannelConfigFormView::showsUnavailable() const
{
    return !m_unavailable->isHidden();
}

void ChannelConfigFormView::rebuild()
{
    const bool loading = m_store->configSchemaLoading();
    std::optional<ConfigSchemaNode> node;
    const ConfigPath path { ConfigPathSegment::key(QStringLiteral("channels")), ConfigPathSegment::key(m_channelId) };
    if (!loading && m_store->configSchema())
        node = m_store->configSchema()->node(path);
    m_spinner->setVisible(loading);
    m_unavailable->setVisible(!loading && !node);
    if (m_form) {
        m_form->hide();
        m_form->deleteLater();
        m_form = nullptr;
    }
    if (node) {
        m_form = new ConfigSchemaFormView(&m_access, this);
        m_form->setSchema(*node, path);
        layout()->addWidget(m_form);
    }
}

} // namespace vantrel
