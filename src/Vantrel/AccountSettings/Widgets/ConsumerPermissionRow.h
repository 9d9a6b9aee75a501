#pragma once
// One row of the account pane's "Permissions" section: a desktop permission the app uses,
// whether it is granted, and one click to fix a missing one. Linux has no consent prompt to
// show, so a click on a row that is not granted opens the desktop's settings page of the
// permission; the row checks itself again when shown and whenever the app becomes active, so a
// change made there shows on return. The automation row reads the stored result of the
// automation check. Clicking a granted row does nothing.

#include "VantrelIPC/Capability.h"

#include "Vantrel/AccountSettings/Widgets/AccountSettingsRows.h"

#include <functional>
#include <memory>

namespace vantrel {

class PermissionBackend;

class ConsumerPermissionRow : public RowButton
{
    Q_OBJECT
public:
    struct Dependencies
    {
        // Answers whether the capability is granted (none: the row never turns green).
        std::shared_ptr<PermissionBackend> backend;
        // "vantrel.permissions.appleScriptGranted" for the automation row.
        std::function<bool()> appleScriptGranted;
        // Opens the desktop's settings page of the capability.
        std::function<void(Capability)> openSettings;
        // Refresh when the application becomes active.
        bool followApplicationState = true;
    };

    ConsumerPermissionRow(Capability capability, bool granted, Dependencies dependencies, QWidget *parent = nullptr);

    Capability capability() const { return m_capability; }
    bool granted() const { return m_granted; }
    void refreshPermission();
    void requestOrOpenSettings();

    struct Texts
    {
        QString title;
        QString subtitle;
        QString icon;
    };
    static Texts texts(Capability capability);

    QLabel *subtitleLabel() const { return m_subtitle; }
    QLabel *trailingText() const { return m_trailingText; }
    GlyphLabel *trailingCheck() const { return m_trailingCheck; }

Q_SIGNALS:
    void grantedChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setGranted(bool granted);
    void redraw();

    Capability m_capability;
    Dependencies m_deps;
    bool m_granted;
    GlyphLabel *m_glyph;
    QLabel *m_subtitle;
    QLabel *m_trailingText;
    GlyphLabel *m_trailingCheck;
    std::shared_ptr<int> m_checks = std::make_shared<int>(0);
};

} // namespace vantrel
