// The skills records: JSON in, a record or a failure out.

#include "Vantrel/Skills/SkillsModels.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

using namespace vantrel;
using protocol::AnyCodable;

namespace {

QString skillJson(const char *extra)
{
    const QString overrides = QString::fromUtf8(extra ? extra : "");
    // A complete skill; `overrides` are keys placed after the base ones (a later key wins).
    QString base = QStringLiteral(
        R"("name":"weather","description":"d","source":"vantrel-bundled","filePath":"/f","baseDir":"/b",)"
        R"("skillKey":"weather","always":false,"disabled":false,"eligible":true,)"
        R"("requirements":{"bins":["curl"],"env":[],"config":[]},"missing":{"bins":[],"env":[],"config":[]},)"
        R"("configChecks":[],"install":[])");
    if (overrides.isEmpty())
        return QLatin1Char('{') + base + QLatin1Char('}');
    return QLatin1Char('{') + base + QLatin1Char(',') + overrides + QLatin1Char('}');
}

// A skill with keys taken away.
QString skillWithout(const QString &key)
{
    QString json = skillJson(nullptr);
    const QRegularExpression pattern(QStringLiteral("\"%1\":(\\{[^}]*\\}|\\[\\]|\"[^\"]*\"|[a-z]+),?").arg(key));
    json.replace(pattern, QString());
    json.replace(QStringLiteral(",}"), QStringLiteral("}"));
    return json;
}

QString reportJson(const QString &skills)
{
    return QStringLiteral(R"({"workspaceDir":"/w","managedSkillsDir":"/m","skills":[%1]})").arg(skills);
}

std::optional<SkillsStatusReport> decodeReport(const QString &json)
{
    return protocol::decodeJson<SkillsStatusReport>(json.toUtf8());
}

struct ReportCase
{
    const char *what;
    QString json;
    bool decodes;
};

TEST(SkillsRecords, ReportDecodesOrFailsAsAWhole)
{
    const std::vector<ReportCase> cases {
        { "empty skills list", reportJson(QString()), true },
        { "no managedSkillsDir", QStringLiteral(R"({"workspaceDir":"/w","skills":[]})"), false },
        { "null skills", QStringLiteral(R"({"workspaceDir":"/w","managedSkillsDir":"/m","skills":null})"), false },
        { "not an object", QStringLiteral("[]"), false },
        { "complete skill", reportJson(skillJson(nullptr)), true },
        { "optional texts null", reportJson(skillJson(R"("primaryEnv":null,"emoji":null,"homepage":null)")), true },
        { "emoji a number", reportJson(skillJson(R"("emoji":5)")), false },
        { "no install key", reportJson(skillWithout(QStringLiteral("install"))), false },
        { "install empty", reportJson(skillJson(R"("install":[])")), true },
        { "disabled as text", reportJson(skillJson(R"("disabled":"false")")), false },
        { "always missing", reportJson(skillWithout(QStringLiteral("always"))), false },
        { "one bad skill of two", reportJson(skillJson(nullptr) + QLatin1Char(',') + skillJson(R"("eligible":1)")),
            false },
        { "bins element a number", reportJson(skillJson(R"("requirements":{"bins":[1],"env":[],"config":[]})")),
            false },
        { "missing without config", reportJson(skillJson(R"("missing":{"bins":[],"env":[]})")), false },
        { "unknown keys",
            reportJson(skillJson(R"("later":{"x":1})"))
                .replace(QLatin1String("\"/m\""), QLatin1String("\"/m\",\"extra\":true")),
            true },
        { "check without value", reportJson(skillJson(R"("configChecks":[{"path":"a.b","satisfied":true}])")), true },
        { "check without satisfied", reportJson(skillJson(R"("configChecks":[{"path":"a.b","value":1}])")), false },
        { "option without label", reportJson(skillJson(R"("install":[{"id":"brew","kind":"brew","bins":[]}])")),
            false },
        { "option complete",
            reportJson(skillJson(R"("install":[{"id":"brew","kind":"brew","label":"L","bins":["x"]}])")), true },
    };
    for (const ReportCase &c : cases)
        EXPECT_EQ(decodeReport(c.json).has_value(), c.decodes) << c.what << ": " << c.json.toStdString();
}

TEST(SkillsRecords, FieldsKeepWhatTheGatewaySent)
{
    const auto report = decodeReport(reportJson(
        skillJson(
            R"("primaryEnv":"KEY","configChecks":[{"path":"p","value":{"list":[1,"two"]},"satisfied":false},)"
            R"({"path":"q","value":null,"satisfied":true}],)"
            R"("install":[{"id":"a","kind":"brew","label":"A","bins":["x"]},{"id":"b","kind":"node","label":"B","bins":[]}])")
        + QLatin1Char(',') + skillJson(nullptr)));
    ASSERT_TRUE(report);
    ASSERT_EQ(report->skills.size(), 2);
    const SkillStatus &skill = report->skills.first();
    EXPECT_EQ(skill.id(), QStringLiteral("weather"));
    EXPECT_EQ(report->skills.at(1).id(), skill.id()); // equal identities are not refused
    EXPECT_EQ(skill.primaryEnv, QStringLiteral("KEY"));
    EXPECT_FALSE(skill.emoji);
    EXPECT_FALSE(skill.homepage);
    EXPECT_EQ(skill.requirements.bins, QList<QString> { QStringLiteral("curl") });
    ASSERT_EQ(skill.configChecks.size(), 2);
    EXPECT_EQ(skill.configChecks.at(0).id(), QStringLiteral("p"));
    ASSERT_TRUE(skill.configChecks.at(0).value);
    const AnyCodable *list = skill.configChecks.at(0).value->find(QStringLiteral("list"));
    ASSERT_TRUE(list && list->isArray());
    EXPECT_EQ(list->asArray().at(1).asString(), QStringLiteral("two"));
    EXPECT_FALSE(skill.configChecks.at(1).value);
    ASSERT_EQ(skill.install.size(), 2);
    EXPECT_EQ(skill.install.at(1).id, QStringLiteral("b"));
    // Absent optionals are left out when written back.
    const AnyCodable encoded = report->skills.at(1).toJson();
    EXPECT_EQ(encoded.find(QStringLiteral("emoji")), nullptr);
    EXPECT_NE(encoded.find(QStringLiteral("install")), nullptr);
}

TEST(SkillsRecords, InstallAndUpdateReplies)
{
    const auto install = protocol::decodeJson<SkillInstallResult>(R"({"ok":false,"message":"no"})");
    ASSERT_TRUE(install);
    EXPECT_FALSE(install->ok);
    EXPECT_FALSE(install->stdout_ || install->stderr_ || install->code);
    const auto full = protocol::decodeJson<SkillInstallResult>(
        R"({"ok":true,"message":"done","stdout":"o","stderr":"e","code":0,"extra":1})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->code, 0);
    EXPECT_FALSE(protocol::decodeJson<SkillInstallResult>(R"({"ok":true})"));
    EXPECT_FALSE(protocol::decodeJson<SkillInstallResult>(R"({"ok":true,"message":"m","code":"1"})"));

    const auto update = protocol::decodeJson<SkillUpdateResult>(R"({"ok":true,"skillKey":"k"})");
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->config);
    const auto withConfig
        = protocol::decodeJson<SkillUpdateResult>(R"({"ok":true,"skillKey":"k","config":{"enabled":true,"n":[1]}})");
    ASSERT_TRUE(withConfig && withConfig->config);
    EXPECT_TRUE(withConfig->config->at(QStringLiteral("enabled")).asBool());
    EXPECT_FALSE(protocol::decodeJson<SkillUpdateResult>(R"({"ok":true,"skillKey":"k","config":[]})"));
    EXPECT_FALSE(protocol::decodeJson<SkillUpdateResult>(R"({"ok":true})"));
}

} // namespace
