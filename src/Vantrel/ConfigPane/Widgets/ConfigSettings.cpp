#include "Vantrel/ConfigPane/Widgets/ConfigSettings.h"

#include "Vantrel/Channels/ChannelsStore.h"
#include "Vantrel/ChannelsPane/ChannelsStoreDraftAccess.h"
#include "Vantrel/ChannelsPane/Widgets/ConfigSchemaFormView.h"
#include "Vantrel/Config/VantrelPaths.h"
#include "Vantrel/Support/ReadableColors.h"
#include "Vantrel/Support/TextSupport.h"
#include "Vantrel/Support/Widgets/AppAccessibility.h"
#include "Vantrel/Support/Widgets/BusySpinner.h"
#include "Vantrel/Support/Widgets/FlowLayout.h"
#include "Vantrel/Support/Widgets/SettingsRefreshButton.h"
#include "Vantrel/Support/Widgets/SettingsSidebarScroll.h"
#include "VantrelKit/Async/Detached.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

using namespace Qt::Literals::StringLiterals;

namespace {

QLabel *configLabel(const QString &text, QWidget *parent, qreal scale = 1.0, bool secondary = false,
    QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setWeight(weight);
    label->setFont(f);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QColor faded(QColor color, qreal opacity)
{
    color.setAlphaF(opacity);
    return color;
}

// The accent's share in the tint behind a selected row or capsule.
constexpr qreal selectedAlpha = 0.18;

// A sidebar row: the section's label and, when it has one, its help in two lines at most;
// the accent colour, faded, behind the selected row.
class SectionRow final : public QAbstractButton, public PageTabButton
{
public:
    SectionRow(const ConfigSection &section, QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(section.label);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->setSpacing(2);
        auto *title = configLabel(section.label, this);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(title);
        if (section.help) {
            // Two lines at most: the rest is elided and the whole text goes to the tooltip.
            auto *help = configLabel(*section.help, this, 0.85, true);
            help->setAttribute(Qt::WA_TransparentForMouseEvents);
            help->setMaximumHeight(help->fontMetrics().lineSpacing() * 2 + 2);
            help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            help->setToolTip(u"<qt>"_s + section.help->toHtmlEscaped() + u"</qt>"_s);
            // Readable on the window and on the selected row's tint alike.
            QPalette ink = help->palette();
            const QColor window = ink.color(QPalette::Window);
            ink.setColor(QPalette::PlaceholderText,
                ReadableColors::onBackgrounds(ink.color(QPalette::PlaceholderText),
                    { window, ReadableColors::over(faded(ink.color(QPalette::Highlight), selectedAlpha), window) }));
            help->setPalette(ink);
            layout->addWidget(help);
        }
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!isCurrentPage())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, faded(palette().color(QPalette::Highlight), selectedAlpha));
    }
};

// A subsection button: a capsule, accent-tinted when selected.
class CapsuleButton final : public QToolButton, public PageTabButton
{
public:
    CapsuleButton(const QString &title, QWidget *parent)
        : QToolButton(parent)
    {
        setText(title);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        setFont(f);
    }
    QSize sizeHint() const override
    {
        const QSize label = fontMetrics().size(Qt::TextSingleLine, text());
        return { label.width() + 20, label.height() + 12 };
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        QPainterPath capsule;
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        const QColor fill = isCurrentPage() ? faded(accent, selectedAlpha) : palette().color(QPalette::Button);
        painter.fillPath(capsule, fill);
        if (!isCurrentPage())
            painter.strokePath(capsule, QPen(faded(palette().color(QPalette::WindowText), 0.12), 1));
        if (hasFocus()) {
            painter.strokePath(capsule, QPen(faded(accent, 0.6), 1.5));
        }
        // The accent (or the button's text) as far from it as the capsule's fill needs.
        const QColor under = ReadableColors::over(fill, palette().color(QPalette::Window));
        painter.setPen(
            ReadableColors::onBackground(isCurrentPage() ? accent : palette().color(QPalette::ButtonText), under));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

QCoro::Task<void> loadSchemaThenConfig(ChannelsStore *store)
{
    co_await store->loadConfigSchema();
    co_await store->loadConfig();
}

} // namespace

ConfigSettings::ConfigSettings(ChannelsStore *store, Options options, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_options(options)
    , m_access(std::make_unique<ChannelsStoreDraftAccess>(store))
{
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(16);

    m_sidebar = new SettingsSidebarScroll(this);
    m_sidebar->contentLayout()->setSpacing(8);
    m_noSections = configLabel(u"No config sections available."_s, m_sidebar->widget(), 0.85, true);
    m_noSections->setContentsMargins(6, 4, 6, 4);
    m_sidebar->contentLayout()->addWidget(m_noSections);
    m_sidebar->contentLayout()->addStretch(1);
    root->addWidget(m_sidebar);

    // As narrow as its content allows (no fixed minimum made for one font size).
    m_stack = new QStackedWidget(this);
    root->addWidget(m_stack, 1);

    // Loading: a small spinner at the top.
    m_loadingPage = new QWidget;
    {
        auto *layout = new QVBoxLayout(m_loadingPage);
        layout->setContentsMargins(24, 18, 24, 18);
        auto *spinner = new BusySpinner(16, m_loadingPage);
        spinner->setAccessibleName(u"Loading"_s);
        layout->addWidget(spinner, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
    }
    m_stack->addWidget(m_loadingPage);

    const QString headerLine = headerLineText();
    const auto addHeader = [&](QVBoxLayout *layout, QWidget *parent) {
        layout->addWidget(configLabel(u"Config"_s, parent, 1.3, false, QFont::DemiBold));
        QLabel *line = configLabel(headerLine, parent, 0.95, true);
        layout->addWidget(line);
        return line;
    };

    // The section detail, in a vertical scroll area.
    m_detailScroll = new QScrollArea;
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *detail = new QWidget;
    auto *detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(24, 18, 24, 18);
    detailLayout->setSpacing(16);
    {
        auto *header = new QVBoxLayout;
        header->setSpacing(4);
        m_headerLine = addHeader(header, detail);
        detailLayout->addLayout(header);
    }
    m_status = configLabel(QString(), detail, 0.95, true);
    m_status->setObjectName(u"configStatus"_s);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailLayout->addWidget(m_status);
    {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(10);
        m_reload = new QPushButton(u"Reload"_s, detail);
        m_save = new QPushButton(u"Save"_s, detail);
        m_save->setDefault(false);
        actions->addWidget(m_reload);
        actions->addWidget(m_save);
        actions->addStretch(1);
        detailLayout->addLayout(actions);
    }
    {
        auto *sectionHeader = new QVBoxLayout;
        sectionHeader->setSpacing(6);
        m_sectionTitle = configLabel(QString(), detail, 1.3, false, QFont::DemiBold);
        m_sectionHelp = configLabel(QString(), detail, 0.95, true);
        sectionHeader->addWidget(m_sectionTitle);
        sectionHeader->addWidget(m_sectionHelp);
        detailLayout->addLayout(sectionHeader);
    }
    // The subsection capsules, on as many rows as the column's width needs: on one row that
    // does not scroll, those past the edge were cut (a larger font, a narrower window).
    m_nav = new QWidget(detail);
    m_navLayout = new FlowLayout(m_nav, 8);
    m_navLayout->setContentsMargins(0, 2, 0, 2);
    m_navLayout->setWraps(true);
    QSizePolicy navPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    navPolicy.setHeightForWidth(true);
    m_nav->setSizePolicy(navPolicy);
    detailLayout->addWidget(m_nav);

    m_formContainer = new QWidget(detail);
    m_formContainer->setEnabled(!options.isNixMode);
    auto *formLayout = new QVBoxLayout(m_formContainer);
    formLayout->setContentsMargins(0, 0, 0, 0);
    m_form = new ConfigSchemaFormView(m_access.get(), m_formContainer);
    formLayout->addWidget(m_form);
    detailLayout->addWidget(m_formContainer);

    m_unsaved = configLabel(u"Unsaved changes"_s, detail, 0.85, true);
    m_unsaved->setObjectName(u"unsavedChanges"_s);
    detailLayout->addWidget(m_unsaved);
    detailLayout->addStretch(1);
    m_detailScroll->setWidget(detail);
    m_stack->addWidget(m_detailScroll);

    // No section selected, but a schema.
    m_emptyPage = new QWidget;
    {
        auto *layout = new QVBoxLayout(m_emptyPage);
        layout->setContentsMargins(24, 18, 24, 18);
        layout->setSpacing(8);
        m_emptyHeaderLine = addHeader(layout, m_emptyPage);
        layout->addWidget(configLabel(u"Select a config section to view settings."_s, m_emptyPage, 0.95, true));
        layout->addStretch(1);
    }
    m_stack->addWidget(m_emptyPage);

    m_unavailablePage = new QWidget;
    {
        auto *layout = new QVBoxLayout(m_unavailablePage);
        layout->setContentsMargins(24, 18, 24, 18);
        layout->addWidget(configLabel(u"Schema unavailable."_s, m_unavailablePage, 0.85, true));
        layout->addStretch(1);
    }
    m_stack->addWidget(m_unavailablePage);

    connect(m_reload, &QPushButton::clicked, this,
        [this] { runDetached(m_store->loadConfig(), QStringLiteral("Config: reload")); });
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Checked again here: a click queued before the button went off must not save.
        if (m_save->isEnabled())
            runDetached(m_store->saveConfigDraft(), QStringLiteral("Config: save the draft"));
    });

    connect(store, &ChannelsStore::configSchemaChanged, this, &ConfigSettings::schemaChanged);
    connect(store, &ChannelsStore::configUiHintsChanged, this, &ConfigSettings::schemaChanged);
    connect(store, &ChannelsStore::configSchemaLoadingChanged, this, &ConfigSettings::schemaLoadingChanged);
    connect(store, &ChannelsStore::configDraftChanged, this, [this] {
        m_form->sync();
        // A list element or map entry added or removed changes the height.
        m_form->updateGeometry();
    });
    for (auto signal : { &ChannelsStore::configStatusChanged, &ChannelsStore::configDirtyChanged,
             &ChannelsStore::configLoadedChanged, &ChannelsStore::isSavingConfigChanged })
        connect(store, signal, this, &ConfigSettings::updateActions);

    rebuildSidebar();
    updateDetail();
}

ConfigSettings::~ConfigSettings()
{
    // The form reads through the draft access while it goes away.
    delete m_stack;
}

QList<ConfigSection> ConfigSettings::sections() const
{
    return configsections::resolveSections(m_store->configSchema(), m_store->configUiHints());
}

void ConfigSettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model.ensureSelection(m_store->configSchema(), m_store->configUiHints());
    updateSidebarSelection();
    updateDetail();
    if (m_hasLoaded || m_options.isPreview)
        return;
    m_hasLoaded = true;
    runDetached(loadSchemaThenConfig(m_store), QStringLiteral("Config: load schema and config"));
}

void ConfigSettings::schemaChanged()
{
    rebuildSidebar();
    updateDetail();
}

void ConfigSettings::schemaLoadingChanged()
{
    if (!m_store->configSchemaLoading()) {
        m_model.ensureSelection(m_store->configSchema(), m_store->configUiHints());
        updateSidebarSelection();
    }
    updateDetail();
}

void ConfigSettings::selectSection(const QString &key)
{
    const auto section = ConfigSectionsModel::find(sections(), key);
    if (!section)
        return;
    m_model.selectSection(*section, m_store->configUiHints());
    updateSidebarSelection();
    updateDetail();
}

void ConfigSettings::selectSubsection(const SubsectionSelection &selection)
{
    m_model.selectSubsection(selection);
    updateDetail();
}

void ConfigSettings::rebuildSidebar()
{
    for (QAbstractButton *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    const QList<ConfigSection> list = sections();
    m_noSections->setVisible(list.isEmpty());
    QVBoxLayout *layout = m_sidebar->contentLayout();
    for (const ConfigSection &section : list) {
        auto *row = new SectionRow(section, m_sidebar->widget());
        row->setProperty("sectionKey", section.key);
        // Before the closing stretch.
        layout->insertWidget(layout->count() - 1, row);
        m_rows.append(row);
        const QString key = section.key;
        connect(row, &QAbstractButton::clicked, this, [this, key] { selectSection(key); });
    }
    updateSidebarSelection();
}

void ConfigSettings::updateSidebarSelection()
{
    for (QAbstractButton *row : std::as_const(m_rows))
        static_cast<SectionRow *>(row)->setCurrentPage(
            row->property("sectionKey").toString() == m_model.activeSectionKey());
}

ConfigSettings::Detail ConfigSettings::detail() const
{
    if (m_store->configSchemaLoading())
        return Detail::loading;
    if (ConfigSectionsModel::find(sections(), m_model.activeSectionKey()))
        return Detail::section;
    if (m_store->configSchema())
        return Detail::empty;
    return Detail::unavailable;
}

void ConfigSettings::updateDetail()
{
    switch (detail()) {
    case Detail::loading:
        m_stack->setCurrentWidget(m_loadingPage);
        break;
    case Detail::empty:
        m_stack->setCurrentWidget(m_emptyPage);
        break;
    case Detail::unavailable:
        m_stack->setCurrentWidget(m_unavailablePage);
        break;
    case Detail::section: {
        const ConfigSection section = *ConfigSectionsModel::find(sections(), m_model.activeSectionKey());
        m_sectionTitle->setText(section.label);
        m_sectionHelp->setText(section.help.value_or(QString()));
        m_sectionHelp->setVisible(bool(section.help));
        rebuildSubsectionNav(section);
        updateForm(section);
        m_stack->setCurrentWidget(m_detailScroll);
        break;
    }
    }
    updateActions();
}

void ConfigSettings::rebuildSubsectionNav(const ConfigSection &section)
{
    const QList<ConfigSubsection> subsections = configsections::resolveSubsections(section, m_store->configUiHints());
    if (m_shownSectionKey != section.key || m_shownSubsections != subsections) {
        m_shownSectionKey = section.key;
        m_shownSubsections = subsections;
        for (QToolButton *button : std::as_const(m_navButtons))
            delete button;
        m_navButtons.clear();
        m_navKeys.clear();
        const auto add = [&](const QString &title, const std::optional<QString> &key) {
            auto *button = new CapsuleButton(title, m_nav);
            m_navLayout->addWidget(button);
            m_navButtons.append(button);
            m_navKeys.append(key);
            connect(button, &QToolButton::clicked, this,
                [this, key] { selectSubsection(key ? SubsectionSelection::key(*key) : SubsectionSelection::all()); });
        };
        if (!subsections.isEmpty()) {
            add(u"All"_s, std::nullopt);
            for (const ConfigSubsection &sub : subsections)
                add(sub.label, sub.key);
        }
        m_nav->setVisible(!subsections.isEmpty());
    }
    const auto &active = m_model.activeSubsection();
    for (qsizetype i = 0; i < m_navButtons.size(); ++i) {
        const std::optional<QString> &key = m_navKeys.at(i);
        static_cast<CapsuleButton *>(m_navButtons.at(i))
            ->setCurrentPage(active && (key ? active->subsectionKey == key : active->isAll()));
    }
}

void ConfigSettings::updateForm(const ConfigSection &section)
{
    const ConfigFormTarget target = m_model.formTarget(section, m_store->configUiHints());
    if (m_formTarget != target) {
        m_formTarget = target;
        m_form->setSchema(target.node, target.path);
    } else {
        m_form->sync();
    }
}

QString ConfigSettings::headerLineText() const
{
    if (m_options.isNixMode)
        return u"This tab is read-only in Nix mode. Edit config via Nix and rebuild."_s;
    // The file the gateway named when it has a place on disk, else the one this app points the
    // local gateway at (VANTREL_CONFIG_PATH or the state folder).
    const std::optional<QString> named = m_store ? m_store->configFilePath() : std::nullopt;
    const bool onDisk = named && (named->startsWith(u'/') || named->startsWith(u'~'));
    const QString path = PathDisplaySupport::abbreviatingHome(onDisk ? *named : VantrelPaths::configURL());
    return u"Edit %1 using the schema-driven form."_s.arg(path);
}

void ConfigSettings::updateActions()
{
    if (m_headerLine)
        m_headerLine->setText(headerLineText());
    const std::optional<QString> &status = m_store->configStatus();
    m_status->setText(status.value_or(QString()));
    m_status->setVisible(bool(status));
    const bool saving = m_store->isSavingConfig();
    m_reload->setEnabled(m_store->configLoaded());
    m_save->setText(saving ? u"Saving\u2026"_s : u"Save"_s);
    // Only a loaded configuration with edits is saved: a draft edited after a failed load
    // would otherwise replace the whole configuration with the few edited values.
    m_save->setEnabled(!m_options.isNixMode && !saving && m_store->configDirty() && m_store->configLoaded());
    m_unsaved->setVisible(m_store->configDirty() && !m_options.isNixMode);
}

QStringList ConfigSettings::sidebarLabels() const
{
    QStringList labels;
    for (QAbstractButton *row : m_rows)
        labels.append(row->accessibleName());
    return labels;
}

QStringList ConfigSettings::subsectionTitles() const
{
    QStringList titles;
    if (m_nav->isHidden())
        return titles;
    for (QToolButton *button : m_navButtons)
        titles.append(button->text());
    return titles;
}

QString ConfigSettings::headerText() const
{
    return m_headerLine->text();
}

} // namespace vantrel
