#pragma once
// The configuration form's widgets, built from the field descriptors of the form model.
//
// sync() brings the widgets up to date with the draft in place: a control whose field kept its
// shape only gets its value (and never when it has the keyboard focus, so half-typed text such
// as "1." or inner blanks stay as typed); only a group whose shape changed (an element added,
// an entry renamed) is built again. Replaced widgets are deleted later, so a button may remove
// its own row. Every text from the gateway or the schema is plain text.

#include "Vantrel/ChannelsPane/ConfigFormModel.h"

#include <QWidget>

class QVBoxLayout;

namespace vantrel {

namespace configformview {
class FormNode;
}

class ConfigSchemaFormView : public QWidget
{
    Q_OBJECT
public:
    explicit ConfigSchemaFormView(ConfigDraftAccess *access, QWidget *parent = nullptr);
    ~ConfigSchemaFormView() override;

    // The node to edit and where its value lives in the draft; builds the form.
    void setSchema(const ConfigSchemaNode &node, const ConfigPath &path);
    // Re-reads the draft and the hints; call it whenever either changed.
    void sync();

    // The object name of the widget of the field at `path` ("field:" and its keys and
    // positions joined with "."), so tests and tools can find a field's controls.
    static QString fieldObjectName(const ConfigPath &path);

    // How many node widgets were built so far (tests: an edit must not rebuild the form).
    int nodesBuilt() const;

private:
    ConfigDraftAccess *m_access;
    ConfigSchemaNode m_node;
    ConfigPath m_path;
    QVBoxLayout *m_layout;
    configformview::FormNode *m_root = nullptr;
};

} // namespace vantrel
