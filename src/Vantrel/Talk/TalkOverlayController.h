#pragma once
// The talk overlay's model and its panel's life: visible, phase, paused, level. The panel
// itself is a view (Widgets/TalkOverlayPanel) that this controller reaches through a small
// surface interface, so the controller runs and is tested without widgets.

#include "TalkModeTypes.h"

#include "VantrelKit/Logging/Logger.h"

#include <QObject>
#include <QString>

#include <functional>

namespace vantrel {

// What the controller asks of the panel.
class TalkOverlaySurface
{
public:
    virtual ~TalkOverlaySurface() = default;
    // Places the panel at the top right of the screen's available area; animated in from
    // 6 px lower when `animate`, else moved there at once.
    virtual void present(bool animate) = 0;
    // Slides 6 px right and up while fading out, hides, then calls `completion`.
    virtual void dismiss(std::function<void()> completion) = 0;
};

class TalkOverlayController : public QObject
{
    Q_OBJECT
public:
    static constexpr int panelSize = 440;
    static constexpr int presentMs = 180;
    static constexpr int dismissMs = 160;

    struct Model
    {
        bool isVisible = false;
        TalkModePhase phase = TalkModePhase::idle;
        bool isPaused = false;
        double level = 0;
        // Why talk mode is not listening, shown under the orb; empty when all is well.
        QString notice;
        bool operator==(const Model &) const = default;
    };

    explicit TalkOverlayController(QObject *parent = nullptr);

    // The panel; made lazily by the factory on the first present().
    void setSurfaceFactory(std::function<TalkOverlaySurface *()> factory) { m_surfaceFactory = std::move(factory); }
    bool hasSurface() const { return m_surface != nullptr; }

    const Model &model() const { return m_model; }

    void present();
    void dismiss();
    void updatePhase(TalkModePhase phase);
    void updatePaused(bool paused);
    void updateLevel(double level);
    void updateNotice(const QString &notice);

Q_SIGNALS:
    void modelChanged();

private:
    Logger m_logger;
    Model m_model;
    std::function<TalkOverlaySurface *()> m_surfaceFactory;
    TalkOverlaySurface *m_surface = nullptr;
    quint64 m_presentCount = 0; // a dismissal ends only when no present came after it began
};

} // namespace vantrel
