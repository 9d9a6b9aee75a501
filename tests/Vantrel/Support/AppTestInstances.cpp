// The shared instances that the app's composition root makes, made once for the whole test
// binary so that every test reaches them as the app's code does; a test that wants its own
// installs it over these with SharedInstance<T>::Scoped. The desktop's reduce-motion setting
// stands still at "off" here, so that no test depends on the machine's desktop settings.

#include "Vantrel/Platform/PlatformInstances.h"
#include "Vantrel/Platform/ReduceMotionSetting.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::AppTestInstances {
namespace {

class Installed final : public ::testing::Environment
{
public:
    // After the test main made the application object, before the first test.
    void SetUp() override
    {
        PlatformInstances::Options options;
        options.reduceMotion = std::make_unique<FixedReduceMotionSetting>(false);
        m_platform = std::make_unique<PlatformInstances>(std::move(options));
    }
    // After the last test, while the application object still exists.
    void TearDown() override { m_platform.reset(); }

private:
    std::unique_ptr<PlatformInstances> m_platform;
};

[[maybe_unused]] const ::testing::Environment *const installed = ::testing::AddGlobalTestEnvironment(new Installed);

} // namespace
} // namespace vantrel::AppTestInstances
