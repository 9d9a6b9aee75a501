#pragma once
// The Skills tab of the settings window: a header with the refresh control and the filter,
// the status banner (a load error in orange wins over the last operation's outcome), and the
// skills of the model that the filter keeps, one SkillRow each; rows are reused in order, so
// they keep their place across reloads. Rows' actions start the model's operations without
// waiting; "Set API Key" and the environment buttons open the environment editor. Each time
// the tab comes on screen it reloads the list. Main thread only.

#include "Vantrel/Skills/SkillRowModel.h"
#include "Vantrel/Skills/SkillsSettingsModel.h"
#include "Vantrel/Skills/Widgets/EnvEditorDialog.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vantrel {

class AppState;
class SettingsRefreshButton;
class SkillRow;

class SkillsSettings : public QWidget
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // The model; the tab makes its own over the shared connection when null (then owned).
        SkillsSettingsModel *model = nullptr;
        // Read for the connection mode (unconfigured when null).
        AppState *state = nullptr;
        // Opens a skill's website; the desktop's browser when unset.
        std::function<void(const QUrl &)> openUrl;
        // Whether showing the tab reloads the list (screenshots turn it off).
        bool refreshOnShow = true;
    };

    explicit SkillsSettings(Dependencies dependencies, QWidget *parent = nullptr);

    SkillsSettingsModel *model() const { return m_model; }
    SkillsFilter filter() const { return m_filter; }
    void setFilter(SkillsFilter filter);
    // Opens the environment editor for a skill's key (as its row's button does).
    void openEnvEditor(const EnvEditorState &state);

    // For tests and screenshots.
    QComboBox *filterBox() const { return m_filterBox; }
    SettingsRefreshButton *refreshButton() const { return m_refresh; }
    QLabel *banner() const { return m_banner; }
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *noMatchLabel() const { return m_noMatch; }
    QList<SkillRow *> visibleRows() const;
    EnvEditorDialog *envEditor() const { return m_editor; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void update();
    void updateBanner();
    ConnectionMode connectionMode() const;

    Dependencies m_deps;
    SkillsSettingsModel *m_model;
    SkillsFilter m_filter = SkillsFilter::all;
    SettingsRefreshButton *m_refresh;
    QComboBox *m_filterBox;
    QLabel *m_banner;
    QStackedWidget *m_stack;
    QLabel *m_empty;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rowsLayout;
    QLabel *m_noMatch;
    QList<SkillRow *> m_rows;
    QPointer<EnvEditorDialog> m_editor;
};

} // namespace vantrel
