#include "Vantrel/Skills/DefaultSkillsInstaller.h"

#include "Vantrel/Platform/UserDefaults.h"
#include "VantrelKit/Async/Detached.h"

namespace vantrel::DefaultSkillsInstaller {

namespace {

bool running = false;

const Logger &skillsLogger()
{
    static const Logger logger = Logger::make(QStringLiteral("DefaultSkills"));
    return logger;
}

const SkillStatus *findSkill(const SkillsStatusReport &report, const QString &name)
{
    for (const SkillStatus &skill : report.skills) {
        if (skill.name == name)
            return &skill;
    }
    return nullptr;
}

// Ends a run: the flag is set whatever happened, and the guard is released.
void finish(const Environment &env)
{
    if (env.defaults)
        env.defaults->setBool(QString::fromLatin1(defaultsInstalledKey), true);
    running = false;
}

} // namespace

const QStringList &defaultSkillNames()
{
    static const QStringList names { QStringLiteral("web-search"), QStringLiteral("apple-reminders"),
        QStringLiteral("apple-notes") };
    return names;
}

Environment Environment::live()
{
    Environment env;
    env.gateway = SkillsGateway::over();
    env.defaults = UserDefaults::standard();
    env.log = [](LogLevel level, const QString &message) { skillsLogger().log(level, message); };
    return env;
}

bool isRunning()
{
    return running;
}

bool installIfNeeded()
{
    const std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
    if (running || (defaults && defaults->boolValue(QString::fromLatin1(defaultsInstalledKey))))
        return false;
    return installIfNeeded(Environment::live());
}

bool installIfNeeded(Environment environment)
{
    if (running || (environment.defaults && environment.defaults->boolValue(QString::fromLatin1(defaultsInstalledKey))))
        return false;
    running = true;
    // Not awaited: the run ends on its own and clears the guard.
    runDetached(run(std::move(environment)), QStringLiteral("Skills: install the default skills"));
    return true;
}

QCoro::Task<void> run(Environment environment)
{
    const Environment env = std::move(environment);
    running = true;
    const auto log = [&env](LogLevel level, const QString &message) {
        if (env.log)
            env.log(level, message);
    };
    log(LogLevel::info, QStringLiteral("Auto-installing default skills\u2026"));

    std::optional<SkillsStatusReport> report;
    std::exception_ptr failure;
    try {
        report = co_await env.gateway.status();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!report) {
        log(LogLevel::error, QStringLiteral("Default skills installation failed: ") + skillsFailureText(failure));
        finish(env);
        co_return;
    }

    for (const QString &name : defaultSkillNames()) {
        const SkillStatus *found = findSkill(*report, name);
        if (!found) {
            log(LogLevel::debug, QStringLiteral("Skill ") + name + QStringLiteral(" not found in registry, skipping"));
            continue;
        }
        const SkillStatus skill = *found;
        if (skill.eligible) {
            if (!skill.disabled) {
                log(LogLevel::debug, QStringLiteral("Skill ") + name + QStringLiteral(" already installed"));
                continue;
            }
            SkillsGateway::Object params { { QStringLiteral("skillKey"), skill.skillKey },
                { QStringLiteral("enabled"), true } };
            std::optional<QString> enableError;
            try {
                co_await env.gateway.update(std::move(params));
            } catch (...) {
                enableError = skillsFailureText(std::current_exception());
            }
            // A failed enable is reported as such; the run goes on with the next skill.
            if (enableError)
                log(LogLevel::warning,
                    QStringLiteral("Failed to enable skill ") + name + QStringLiteral(": ") + *enableError);
            else
                log(LogLevel::info, QStringLiteral("Enabled skill: ") + name);
            continue;
        }
        if (skill.install.isEmpty()) {
            log(LogLevel::debug, QStringLiteral("Skill ") + name + QStringLiteral(" has no install options, skipping"));
            continue;
        }
        std::optional<SkillInstallResult> result;
        try {
            result = co_await env.gateway.install(skill.name, skill.install.first().id, installTimeoutMs);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!result) {
            log(LogLevel::error, QStringLiteral("Default skills installation failed: ") + skillsFailureText(failure));
            finish(env);
            co_return;
        }
        if (result->ok)
            log(LogLevel::info, QStringLiteral("Installed skill ") + name + QStringLiteral(": ") + result->message);
        else
            log(LogLevel::warning,
                QStringLiteral("Install of skill ") + name + QStringLiteral(" failed: ") + result->message);
    }
    finish(env);
    log(LogLevel::info, QStringLiteral("Default skills installation complete"));
}

} // namespace vantrel::DefaultSkillsInstaller
