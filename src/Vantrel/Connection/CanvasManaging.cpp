#include "Vantrel/Connection/CanvasManaging.h"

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

std::shared_ptr<CanvasManaging> &slot()
{
    static std::shared_ptr<CanvasManaging> manager = std::make_shared<NoCanvas>();
    return manager;
}

} // namespace

CanvasManaging &shared()
{
    return *slot();
}

void setShared(std::shared_ptr<CanvasManaging> manager)
{
    slot() = manager ? std::move(manager) : std::make_shared<NoCanvas>();
}

} // namespace vantrel::CanvasManager
