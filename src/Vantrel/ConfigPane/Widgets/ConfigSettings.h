#pragma once
// The settings window's "Config" tab: the whole gateway configuration, section by section, in
// forms made from the gateway's schema and UI hints. A sidebar lists the schema's top-level
// sections; the detail shows the header, the store's status line, Reload and Save, the
// section's title and help, its subsections as a row of buttons, and the form.
//
// The tab owns no configuration: schema, hints and draft are the channels store's, and every
// edit goes into its draft. The first time the tab is shown it loads the schema and then the
// configuration (never in a preview). Save is offered only for a loaded configuration with
// edits; in a Nix-managed installation the form and Save are disabled. Every text from the
// gateway is plain text. Main thread only.

#include "Vantrel/ConfigPane/ConfigSectionsModel.h"

#include <QWidget>

#include <memory>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vantrel {

class ChannelsStore;
class ChannelsStoreDraftAccess;
class ConfigSchemaFormView;
class FlowLayout;
class SettingsSidebarScroll;

class ConfigSettings : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        bool isNixMode = false;
        bool isPreview = false; // nothing is ever loaded
    };

    ConfigSettings(ChannelsStore *store, Options options, QWidget *parent = nullptr);
    ~ConfigSettings() override;

    const ConfigSectionsModel &selection() const { return m_model; }
    QList<ConfigSection> sections() const;
    void selectSection(const QString &key);
    void selectSubsection(const SubsectionSelection &selection);

    // ---- for tests, screenshots and benchmarks ----
    enum class Detail { loading, section, empty, unavailable };
    Detail detail() const;
    QStringList sidebarLabels() const;
    QStringList subsectionTitles() const; // "All" first; empty without subsections
    QString headerText() const;
    QLabel *statusLabel() const { return m_status; }
    QLabel *unsavedLabel() const { return m_unsaved; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *reloadButton() const { return m_reload; }
    QWidget *formContainer() const { return m_formContainer; }
    ConfigSchemaFormView *form() const { return m_form; }
    QScrollArea *detailScroll() const { return m_detailScroll; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void schemaChanged();
    void schemaLoadingChanged();
    void rebuildSidebar();
    void updateSidebarSelection();
    void updateDetail();
    void rebuildSubsectionNav(const ConfigSection &section);
    void updateForm(const ConfigSection &section);
    void updateActions();

    ChannelsStore *m_store;
    QString headerLineText() const;

    Options m_options;
    std::unique_ptr<ChannelsStoreDraftAccess> m_access;
    ConfigSectionsModel m_model;
    bool m_hasLoaded = false;

    SettingsSidebarScroll *m_sidebar;
    QList<QAbstractButton *> m_rows;
    QLabel *m_noSections;
    QStackedWidget *m_stack;
    QWidget *m_loadingPage;
    QScrollArea *m_detailScroll;
    QWidget *m_emptyPage;
    QWidget *m_unavailablePage;
    QLabel *m_headerLine = nullptr;
    QLabel *m_emptyHeaderLine;
    QLabel *m_status;
    QPushButton *m_reload;
    QPushButton *m_save;
    QLabel *m_sectionTitle;
    QLabel *m_sectionHelp;
    QWidget *m_nav;
    FlowLayout *m_navLayout;
    QList<QToolButton *> m_navButtons;
    QList<std::optional<QString>> m_navKeys; // none: "All"
    QList<ConfigSubsection> m_shownSubsections;
    std::optional<QString> m_shownSectionKey;
    QWidget *m_formContainer;
    ConfigSchemaFormView *m_form;
    std::optional<ConfigFormTarget> m_formTarget;
    QLabel *m_unsaved;
};

} // namespace vantrel
