#include "Vantrel/Connection/CanvasManaging.h"

#include "VantrelKit/Lifetime/SharedInstance.h"

namespace vantrel::CanvasManager {

namespace {

class NoCanvas : public CanvasManaging
{
public:
    QCoro::Task<CanvasShowResult> showDetailed(QString, std::optional<QString>, std::optional<CanvasPlacement>) override
    {
        throw CanvasError(unavailable());
        co_return CanvasShowResult {};
    }
    QCoro::Task<QString> eval(QString, QString) override
    {
        throw CanvasError(unavailable());
        co_return QString();
    }
    QCoro::Task<QString> snapshot(QString, std::optional<QString>) override
    {
        throw CanvasError(unavailable());
        co_return QString();
    }
    void hideCanvas() override { }
    void hide(QString) override { }

private:
    static QString unavailable() { return QStringLiteral("canvas not available"); }
};

} // namespace

CanvasManaging &shared()
{
    static NoCanvas none;
    return SharedInstance<CanvasManaging>::getOr(none);
}

} // namespace vantrel::CanvasManager
