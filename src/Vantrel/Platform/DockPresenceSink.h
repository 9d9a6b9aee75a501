#pragma once
// Whether the application presents itself as a regular application (a Dock/taskbar presence
// with its menu) or as an accessory that lives only in the status area.

#include <memory>

namespace vantrel {

enum class ActivationPolicy { regular, accessory };

class DockPresenceSink
{
public:
    virtual ~DockPresenceSink() = default;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;

    // On Linux the taskbar lists windows, not applications: a window-less app has no entry
    // and every real window has its own. The policy is kept for the parts that present the
    // application (tray-only behaviour) to read; nothing else changes on screen.
    static std::shared_ptr<DockPresenceSink> makeDefault();
};

class RecordingDockPresenceSink : public DockPresenceSink
{
public:
    void setActivationPolicy(ActivationPolicy policy) override
    {
        m_policy = policy;
        ++m_applied;
    }
    ActivationPolicy policy() const { return m_policy; }
    int appliedCount() const { return m_applied; }

private:
    ActivationPolicy m_policy = ActivationPolicy::accessory;
    int m_applied = 0;
};

} // namespace vantrel
