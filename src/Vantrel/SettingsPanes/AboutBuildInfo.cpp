// The build's facts, compiled in by CMake (see src/Vantrel/CMakeLists.txt).

#include "Vantrel/SettingsPanes/AboutInfo.h"

#ifndef VANTREL_BUILD_VERSION
#define VANTREL_BUILD_VERSION ""
#endif
#ifndef VANTREL_BUILD_NUMBER
#define VANTREL_BUILD_NUMBER ""
#endif
#ifndef VANTREL_BUILD_TIMESTAMP
#define VANTREL_BUILD_TIMESTAMP ""
#endif
#ifndef VANTREL_BUILD_COMMIT
#define VANTREL_BUILD_COMMIT ""
#endif

namespace vantrel::about {

QVariantMap buildInfo()
{
    QVariantMap info;
    // An empty fact is left out, so the pane shows its fallback.
    const auto put = [&info](const char *key, const char *value) {
        if (*value)
            info.insert(QString::fromLatin1(key), QString::fromUtf8(value));
    };
    put("CFBundleShortVersionString", VANTREL_BUILD_VERSION);
    put("CFBundleVersion", VANTREL_BUILD_NUMBER);
    put("VantrelBuildTimestamp", VANTREL_BUILD_TIMESTAMP);
    put("VantrelGitCommit", VANTREL_BUILD_COMMIT);
    return info;
}

} // namespace vantrel::about
