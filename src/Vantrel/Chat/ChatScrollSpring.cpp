#include "Vantrel/Chat/ChatScrollSpring.h"

#include <cmath>

namespace vantrel::ChatScrollSpring {

qreal progress(qreal progress)
{
    if (progress <= 0)
        return 0;
    if (progress >= 1)
        return 1;
    const double omega = 2 * M_PI / response;
    const double damped = omega * std::sqrt(1 - dampingFraction * dampingFraction);
    const double t = progress * durationMs / 1000.0;
    const double envelope = std::exp(-dampingFraction * omega * t);
    return 1 - envelope * (std::cos(damped * t) + dampingFraction * omega / damped * std::sin(damped * t));
}

QEasingCurve curve()
{
    QEasingCurve spring;
    spring.setCustomType(&ChatScrollSpring::progress);
    return spring;
}

} // namespace vantrel::ChatScrollSpring
