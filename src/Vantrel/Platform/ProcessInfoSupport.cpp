#include "ProcessInfoSupport.h"

#include "PocketSphinxRecognizer.h"
#include "UserDefaults.h"
#include "Vantrel/Support/AppDefaultsKeys.h"

#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace vantrel {

namespace ProcessInfoSupport {

bool isRunningTests()
{
    return !qEnvironmentVariableIsEmpty("VANTREL_RUNNING_TESTS");
}

bool isNixMode(const UserDefaults &standard, const UserDefaults *appSuite)
{
    if (qgetenv("VANTREL_NIX_MODE") == "1")
        return true;
    if (standard.storedBool(AppDefaultsKeys::nixMode).value_or(false))
        return true;
    return appSuite && appSuite->storedBool(AppDefaultsKeys::nixMode).value_or(false);
}

bool isNixMode()
{
    const auto standard = UserDefaults::standard();
    return isNixMode(*standard, nullptr);
}

QString loginName()
{
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace ProcessInfoSupport

bool voiceWakeSupported()
{
    // Voice wake needs a speech model: Debian's US-English pocketsphinx model.
    static const bool supported = [] {
        const PocketSphinxRecognizer::Model model = PocketSphinxRecognizer::defaultModel();
        const auto readable = [](const QString &path) { return QFileInfo(path).isReadable(); };
        return readable(model.acousticModel + QStringLiteral("/mdef")) && readable(model.languageModel)
            && readable(model.dictionary);
    }();
    return supported;
}

} // namespace vantrel
