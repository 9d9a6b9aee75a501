#include "Vantrel/ChannelsPane/Widgets/ConfigSchemaFormView.h"

#include "Vantrel/Support/Widgets/SettingsToggleRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vantrel {

using namespace Qt::Literals::StringLiterals;
using Kind = ConfigFormField::Kind;

namespace configformview {

namespace {

int g_nodesBuilt = 0;

QLabel *formPlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel *headingLabel(const QString &text, QWidget *parent)
{
    QLabel *label = formPlainLabel(text, parent);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

QLabel *formCaptionLabel(const QString &text, QWidget *parent)
{
    QLabel *label = formPlainLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    label->setFont(f);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QPushButton *smallButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// Set just before building a node whose key needs no label of its own (the form's root, whose
// title the host shows, and an extra entry's value, whose key is in its key field); taken by
// the next node made.
bool g_noKeyLabelOnce = false;

// A field's key as a label when neither hint nor schema names it: "dmPolicy" -> "Dm policy".
std::optional<QString> keyLabel(const ConfigPath &path)
{
    if (path.isEmpty() || !path.constLast().isKey())
        return std::nullopt;
    const QString key = path.constLast().keyName();
    QString words;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c == u'_' || c == u'-') {
            words += u' ';
            continue;
        }
        if (c.isUpper() && i > 0 && (key.at(i - 1).isLower() || key.at(i - 1).isDigit()))
            words += u' ';
        words += c.toLower();
    }
    words = words.simplified();
    if (words.isEmpty())
        return std::nullopt;
    words[0] = words[0].toUpper();
    return words;
}

// The own attributes of a field, children left out: what decides whether its widget stays.
bool sameOwnShape(const ConfigFormField &a, const ConfigFormField &b)
{
    return a.kind == b.kind && a.path == b.path && a.label == b.label && a.help == b.help && a.masked == b.masked
        && a.placeholder == b.placeholder && a.isInteger == b.isInteger && a.options == b.options
        && a.plainElements == b.plainElements && a.hasExtraEntries == b.hasExtraEntries;
}

} // namespace

class FormNode : public QWidget
{
public:
    FormNode(ConfigDraftAccess *access, ConfigFormField field, QWidget *parent)
        : QWidget(parent)
        , m_access(access)
        , m_field(std::move(field))
    {
        ++g_nodesBuilt;
        setObjectName(ConfigSchemaFormView::fieldObjectName(m_field.path));
        m_keyLabelAllowed = !std::exchange(g_noKeyLabelOnce, false);
    }
    // Takes the new field in place; false when this widget cannot show it.
    virtual bool sync(const ConfigFormField &field) = 0;

protected:
    // The vertical group every node but the toggle uses: label, help, then the controls.
    // The field's label, else its key made readable (not for the root or an entry's value).
    std::optional<QString> shownLabel() const
    {
        if (m_field.label)
            return m_field.label;
        return m_keyLabelAllowed ? keyLabel(m_field.path) : std::nullopt;
    }

    QVBoxLayout *groupLayout()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        const std::optional<QString> label = shownLabel();
        if (label && m_field.kind == Kind::object) {
            // Groups of fields take the settings panes' plain group title.
            QLabel *title = formPlainLabel(*label, this);
            PlainSettingsGroupBox::styleTitle(title);
            layout->addWidget(title);
            layout->addSpacing(6);
        } else if (label) {
            layout->addWidget(headingLabel(*label, this));
        }
        if (m_field.help && m_field.kind != Kind::unsupported)
            layout->addWidget(formCaptionLabel(*m_field.help, this));
        return layout;
    }

    ConfigDraftAccess *m_access;
    ConfigFormField m_field;
    bool m_keyLabelAllowed = true;
};

FormNode *buildNode(ConfigDraftAccess *access, const ConfigFormField &field, QWidget *parent);

// Replaces `old` by a new node for `field` in the same place of `layout`.
FormNode *replaceNode(ConfigDraftAccess *access, QLayout *layout, FormNode *old, const ConfigFormField &field)
{
    QWidget *parent = old->parentWidget();
    FormNode *fresh = buildNode(access, field, parent);
    delete layout->replaceWidget(old, fresh);
    old->hide();
    old->deleteLater();
    return fresh;
}

class ToggleNode final : public FormNode
{
public:
    ToggleNode(ConfigDraftAccess *access, ConfigFormField field, QWidget *parent)
        : FormNode(access, std::move(field), parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_box = new QCheckBox(m_field.label.value_or(u"Enabled"_s), this);
        m_box->setToolTip(m_field.help ? u"<qt>"_s + m_field.help->toHtmlEscaped() + u"</qt>"_s : QString());
        m_box->setChecked(configform::boolValue(*m_access, m_field));
        layout->addWidget(m_box);
        QObject::connect(
            m_box, &QCheckBox::toggled, this, [this](bool on) { configform::setBool(*m_access, m_field, on); });
    }
    bool sync(const ConfigFormField &field) override
    {
        if (!sameOwnShape(field, m_field))
            return false;
        m_field = field;
        const bool on = configform::boolValue(*m_access, m_field);
        if (m_box->isChecked() != on) {
            const QSignalBlocker block(m_box);
            m_box->setChecked(on);
        }
        return true;
    }

private:
    QCheckBox *m_box;
};

class LineNode final : public FormNode
{
public:
    LineNode(ConfigDraftAccess *access, ConfigFormField field, QWidget *parent)
        : FormNode(access, std::move(field), parent)
    {
        QVBoxLayout *layout = groupLayout();
        m_edit = new QLineEdit(this);
        m_edit->setPlaceholderText(m_field.placeholder);
        if (m_field.masked)
            m_edit->setEchoMode(QLineEdit::Password);
        if (const auto label = shownLabel())
            m_edit->setAccessibleName(*label);
        m_edit->setText(currentText());
        layout->addWidget(m_edit);
        QObject::connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
            if (m_field.kind == Kind::number) {
                const bool accepted = configform::setNumber(*m_access, m_field, text);
                m_edit->setProperty("invalid", !accepted);
                m_edit->setToolTip(accepted ? QString() : u"Not a number this field accepts."_s);
            } else {
                configform::setString(*m_access, m_field, text);
            }
        });
    }
    bool sync(const ConfigFormField &field) override
    {
        if (!sameOwnShape(field, m_field))
            return false;
        m_field = field;
        // The focused editor keeps what the user is typing.
        if (!m_edit->hasFocus()) {
            const QString text = currentText();
            if (m_edit->text() != text)
                m_edit->setText(text);
        }
        return true;
    }

private:
    QString currentText() const
    {
        return m_field.kind == Kind::number ? configform::numberText(*m_access, m_field)
                                            : configform::stringValue(*m_access, m_field);
    }
    QLineEdit *m_edit;
};

class PickerNode final : public FormNode
{
public:
    PickerNode(ConfigDraftAccess *access, ConfigFormField field, QWidget *parent)
        : FormNode(access, std::move(field), parent)
    {
        QVBoxLayout *layout = groupLayout();
        m_combo = new QComboBox(this);
        m_combo->addItem(u"Select\u2026"_s);
        for (const auto &option : m_field.options)
            m_combo->addItem(configform::plainText(option));
        if (const auto label = shownLabel())
            m_combo->setAccessibleName(*label);
        m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_combo->setCurrentIndex(configform::enumIndex(*m_access, m_field) + 1);
        layout->addWidget(m_combo, 0, Qt::AlignLeft);
        QObject::connect(m_combo, &QComboBox::activated, this,
            [this](int index) { configform::setEnumIndex(*m_access, m_field, index - 1); });
    }
    bool sync(const ConfigFormField &field) override
    {
        if (!sameOwnShape(field, m_field))
            return false;
        m_field = field;
        const int index = configform::enumIndex(*m_access, m_field) + 1;
        if (m_combo->currentIndex() != index) {
            const QSignalBlocker block(m_combo);
            m_combo->setCurrentIndex(index);
        }
        return true;
    }

private:
    QComboBox *m_combo;
};

class UnsupportedNode final : public FormNode
{
public:
    UnsupportedNode(ConfigDraftAccess *access, ConfigFormField field, QWidget *parent)
        : FormNode(access, std::move(field), parent)
    {
        groupLayout()->addWidget(formCaptionLabel(u"Unsupported field type."_s, this));
    }
    bool sync(const ConfigFormField &field) override
    {
        if (!sameOwnShape(field, m_field))
            return false;
        m_field = field;
        return true;
    }
};

// Lists and objects: a group of child nodes that are synced one by one.
class GroupNode final : public FormNode
{
public:
    GroupNode(ConfigDraftAccess *access, ConfigFormField field, QWidget *parent)
        : FormNode(access, std::move(field), parent)
    {
        QVBoxLayout *layout = groupLayout();
        layout->setSpacing(8);
        if (m_field.kind == Kind::list)
            buildList(layout);
        else
            buildObject(layout);
    }

    bool sync(const ConfigFormField &field) override
    {
        if (!sameOwnShape(field, m_field) || field.children.size() != m_field.children.size()
            || field.extraEntries.size() != m_field.extraEntries.size())
            return false;
        for (qsizetype i = 0; i < field.children.size(); ++i) {
            if (field.children[i].path != m_field.children[i].path)
                return false;
        }
        for (qsizetype i = 0; i < field.extraEntries.size(); ++i) {
            if (field.extraEntries[i].key != m_field.extraEntries[i].key)
                return false;
        }
        m_field = field;
        for (qsizetype i = 0; i < m_children.size(); ++i) {
            const ConfigFormField &child = std::as_const(m_field.children).at(i);
            if (!m_children.at(i)->sync(child))
                m_children[i] = replaceNode(m_access, m_childLayouts.at(i), m_children.at(i), child);
        }
        for (qsizetype i = 0; i < m_extraValues.size(); ++i) {
            const ConfigFormField &value = std::as_const(m_field.extraEntries).at(i).value.constFirst();
            if (!m_extraValues.at(i)->sync(value)) {
                g_noKeyLabelOnce = true;
                m_extraValues[i] = replaceNode(m_access, m_extraLayouts.at(i), m_extraValues.at(i), value);
            }
        }
        return true;
    }

private:
    void addChild(QBoxLayout *layout, const ConfigFormField &child, int stretch = 0)
    {
        FormNode *node = buildNode(m_access, child, this);
        layout->addWidget(node, stretch);
        m_children.append(node);
        m_childLayouts.append(layout);
    }

    void buildList(QVBoxLayout *layout)
    {
        const bool plain = m_field.children.isEmpty();
        const qsizetype rows = plain ? m_field.plainElements.size() : m_field.children.size();
        for (qsizetype i = 0; i < rows; ++i) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            if (plain)
                row->addWidget(formPlainLabel(m_field.plainElements[i], this), 1, Qt::AlignTop);
            else
                addChild(row, m_field.children[i], 1);
            QPushButton *remove = smallButton(u"Remove"_s, this);
            const int index = int(i);
            QObject::connect(remove, &QPushButton::clicked, this,
                [this, index] { configform::removeListElement(*m_access, m_field, index); });
            row->addWidget(remove, 0, Qt::AlignTop);
            layout->addLayout(row);
        }
        QPushButton *add = smallButton(u"Add"_s, this);
        QObject::connect(add, &QPushButton::clicked, this, [this] { configform::addListElement(*m_access, m_field); });
        layout->addWidget(add, 0, Qt::AlignLeft);
    }

    void buildObject(QVBoxLayout *layout)
    {
        for (const ConfigFormField &child : m_field.children)
            addChild(layout, child);
        if (!m_field.hasExtraEntries)
            return;
        layout->addWidget(headingLabel(u"Extra entries"_s, this));
        if (m_field.extraEntries.isEmpty())
            layout->addWidget(formCaptionLabel(u"No extra entries yet."_s, this));
        for (const ConfigFormField::ExtraEntry &entry : m_field.extraEntries) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *key = new QLineEdit(entry.key, this);
            key->setPlaceholderText(u"Key"_s);
            key->setAccessibleName(u"Key"_s);
            // About 16 characters where the row has room, narrower where it has not: a fixed
            // width with the value and its button beside it took the form past its column's
            // edge under a larger font.
            key->setMaximumWidth(std::max(160, key->fontMetrics().averageCharWidth() * 16));
            row->addWidget(key, 0, Qt::AlignTop);
            const QString name = entry.key;
            // The rename commits when editing ends, so typing a key does not move the row.
            QObject::connect(key, &QLineEdit::editingFinished, this, [this, key, name] {
                if (!configform::renameExtraEntry(*m_access, m_field, name, key->text()))
                    key->setText(name);
            });
            g_noKeyLabelOnce = true;
            FormNode *value = buildNode(m_access, entry.value.front(), this);
            QPushButton *remove = smallButton(u"Remove"_s, this);
            QObject::connect(remove, &QPushButton::clicked, this,
                [this, name] { configform::removeExtraEntry(*m_access, m_field, name); });
            const Kind kind = entry.value.front().kind;
            if (kind == Kind::object || kind == Kind::list) {
                // A group of fields goes under its key: beside it, with the button, it took the
                // form past its column's edge in a narrow window or under a larger font.
                row->addStretch(1);
                row->addWidget(remove, 0, Qt::AlignTop);
                auto *entryLayout = new QVBoxLayout;
                entryLayout->setSpacing(6);
                entryLayout->addLayout(row);
                auto *indented = new QVBoxLayout;
                indented->setContentsMargins(16, 0, 0, 0);
                indented->addWidget(value);
                entryLayout->addLayout(indented);
                m_extraLayouts.append(indented);
                layout->addLayout(entryLayout);
            } else {
                row->addWidget(value, 1);
                row->addWidget(remove, 0, Qt::AlignTop);
                m_extraLayouts.append(row);
                layout->addLayout(row);
            }
            m_extraValues.append(value);
        }
        QPushButton *add = smallButton(u"Add"_s, this);
        QObject::connect(add, &QPushButton::clicked, this, [this] { configform::addExtraEntry(*m_access, m_field); });
        layout->addWidget(add, 0, Qt::AlignLeft);
    }

    QList<FormNode *> m_children;
    QList<QLayout *> m_childLayouts;
    QList<FormNode *> m_extraValues;
    QList<QLayout *> m_extraLayouts;
};

FormNode *buildNode(ConfigDraftAccess *access, const ConfigFormField &field, QWidget *parent)
{
    switch (field.kind) {
    case Kind::object:
    case Kind::list:
        return new GroupNode(access, field, parent);
    case Kind::toggle:
        return new ToggleNode(access, field, parent);
    case Kind::number:
    case Kind::text:
        return new LineNode(access, field, parent);
    case Kind::picker:
        return new PickerNode(access, field, parent);
    case Kind::unsupported:
        break;
    }
    return new UnsupportedNode(access, field, parent);
}

} // namespace configformview

ConfigSchemaFormView::ConfigSchemaFormView(ConfigDraftAccess *access, QWidget *parent)
    : QWidget(parent)
    , m_access(access)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Extra height goes below the form, never between its rows.
    m_layout->addStretch(1);
}

ConfigSchemaFormView::~ConfigSchemaFormView() = default;

void ConfigSchemaFormView::setSchema(const ConfigSchemaNode &node, const ConfigPath &path)
{
    m_node = node;
    m_path = path;
    if (m_root) {
        m_root->hide();
        m_root->deleteLater();
        m_root = nullptr;
    }
    configformview::g_noKeyLabelOnce = true;
    m_root = configformview::buildNode(m_access, configform::buildField(m_node, m_path, *m_access), this);
    m_layout->insertWidget(0, m_root);
}

void ConfigSchemaFormView::sync()
{
    if (!m_root)
        return;
    const ConfigFormField field = configform::buildField(m_node, m_path, *m_access);
    if (!m_root->sync(field)) {
        configformview::g_noKeyLabelOnce = true;
        m_root = configformview::replaceNode(m_access, m_layout, m_root, field);
    }
}

QString ConfigSchemaFormView::fieldObjectName(const ConfigPath &path)
{
    QStringList pieces;
    for (const ConfigPathSegment &segment : path)
        pieces.append(segment.isKey() ? segment.keyName() : QString::number(segment.indexValue()));
    return u"field:"_s + pieces.join(u'.');
}

int ConfigSchemaFormView::nodesBuilt() const
{
    return configformview::g_nodesBuilt;
}

} // namespace vantrel
