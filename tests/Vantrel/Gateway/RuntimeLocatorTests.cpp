#include "Vantrel/Gateway/RuntimeLocator.h"
#include "Vantrel/Platform/FakeProcessRunner.h"

#include "GatewayTestSupport.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::runTask;
using vantrel::test::writeScript;

namespace {

RuntimeLookup resolveIn(const QStringList &folders, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    auto context = test::makeContext(QDir::tempPath());
    context.versionQueryTimeout = limit;
    auto result = runTask(RuntimeLocator::resolve(context, folders));
    EXPECT_TRUE(result.has_value());
    return result.value_or(RuntimeLookup { RuntimeResolutionError {} });
}

} // namespace

TEST(RuntimeLocator, VersionOutputs)
{
    const struct
    {
        QString output;
        std::optional<RuntimeResolutionError::Case> failure;
        QString version;
    } cases[] = {
        { QStringLiteral("v22.16.0"), std::nullopt, QStringLiteral("22.16.0") },
        { QStringLiteral("v23.0.0"), std::nullopt, QStringLiteral("23.0.0") },
        { QStringLiteral("v22.15.1"), RuntimeResolutionError::Case::unsupported, QStringLiteral("22.15.1") },
        { QStringLiteral("22.16"), RuntimeResolutionError::Case::versionParse, QString() },
        { QStringLiteral("junk output"), RuntimeResolutionError::Case::versionParse, QString() },
        { QStringLiteral("libfoo 1.2.3 node v24.1.0"), RuntimeResolutionError::Case::unsupported,
            QStringLiteral("1.2.3") },
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        writeScript(dir.path(), QStringLiteral("node"), QStringLiteral("echo '%1'").arg(c.output));
        const RuntimeLookup lookup = resolveIn({ dir.path() });
        if (!c.failure) {
            const auto *ok = std::get_if<RuntimeResolution>(&lookup);
            ASSERT_NE(ok, nullptr) << c.output.toStdString();
            EXPECT_EQ(ok->version.text(), c.version);
            EXPECT_EQ(ok->path, dir.filePath(QStringLiteral("node")));
            continue;
        }
        const auto *error = std::get_if<RuntimeResolutionError>(&lookup);
        ASSERT_NE(error, nullptr) << c.output.toStdString();
        EXPECT_EQ(error->kind, *c.failure) << c.output.toStdString();
        if (error->kind == RuntimeResolutionError::Case::unsupported) {
            EXPECT_EQ(error->found.text(), c.version);
            EXPECT_TRUE(RuntimeLocator::describeFailure(*error).startsWith(QStringLiteral("Found node ") + c.version
                + QStringLiteral(" at ") + dir.filePath(QStringLiteral("node"))
                + QStringLiteral(" but need >= 22.16.0.")));
        } else {
            EXPECT_EQ(error->raw, c.output);
        }
    }
}

TEST(RuntimeLocator, EmptyListIsNotFound)
{
    const RuntimeLookup lookup = resolveIn({});
    const auto *error = std::get_if<RuntimeResolutionError>(&lookup);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, RuntimeResolutionError::Case::notFound);
    const QStringList lines = RuntimeLocator::describeFailure(*error).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("vantrel needs Node >=22.16.0 but found no runtime."));
    EXPECT_EQ(lines[1], QStringLiteral("PATH searched: "));
}

TEST(RuntimeLocator, OnlyTheFirstRuntimeCounts)
{
    QTemporaryDir oldDir, newDir;
    writeScript(oldDir.path(), QStringLiteral("node"), QStringLiteral("echo v18.0.0"));
    writeScript(newDir.path(), QStringLiteral("node"), QStringLiteral("echo v24.0.0"));
    const RuntimeLookup lookup = resolveIn({ oldDir.path(), newDir.path() });
    const auto *error = std::get_if<RuntimeResolutionError>(&lookup);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, RuntimeResolutionError::Case::unsupported);
}

TEST(RuntimeLocator, UnlaunchableRuntimeIsUnreadable)
{
    QTemporaryDir dir;
    test::writeFile(dir.filePath(QStringLiteral("node")), "#!/nonexistent/interpreter\n");
    QFile::setPermissions(dir.filePath(QStringLiteral("node")), QFile::ReadOwner | QFile::ExeOwner);
    const RuntimeLookup lookup = resolveIn({ dir.path() });
    const auto *error = std::get_if<RuntimeResolutionError>(&lookup);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, RuntimeResolutionError::Case::versionParse);
    EXPECT_EQ(error->raw, QStringLiteral("(unreadable)"));
}

TEST(RuntimeLocator, HungRuntimeFailsWithinTheLimit)
{
    QTemporaryDir dir;
    writeScript(dir.path(), QStringLiteral("node"), QStringLiteral("exec /bin/sleep 30"));
    const RuntimeLookup lookup = resolveIn({ dir.path() }, std::chrono::milliseconds(200));
    const auto *error = std::get_if<RuntimeResolutionError>(&lookup);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, RuntimeResolutionError::Case::versionParse);
    EXPECT_TRUE(error->raw.startsWith(QStringLiteral("(no answer within"))) << error->raw.toStdString();
}

TEST(RuntimeLocator, VersionQueryIsBoundedAndRunsWithOnlyPath)
{
    QTemporaryDir dir;
    writeScript(dir.path(), QStringLiteral("node"), QStringLiteral("exit 0"));
    FakeProcessRunner runner([](const ProcessSpec &) { return FakeProcessRunner::exited(0, "v22.16.1\n"); });
    auto context = test::makeContext(QDir::tempPath());
    context.runner = &runner;
    const auto lookup = runTask(RuntimeLocator::resolve(context, { dir.path(), QStringLiteral("/x") }));
    ASSERT_TRUE(lookup);
    EXPECT_TRUE(std::holds_alternative<RuntimeResolution>(*lookup));
    ASSERT_EQ(runner.calls().size(), 1u);
    const ProcessSpec &spec = runner.calls().front();
    EXPECT_EQ(spec.program, dir.filePath(QStringLiteral("node")));
    EXPECT_EQ(spec.arguments, QStringList { QStringLiteral("--version") });
    EXPECT_EQ(spec.environment.keys(), QStringList { QStringLiteral("PATH") });
    EXPECT_EQ(spec.environment.value(QStringLiteral("PATH")), dir.path() + QStringLiteral(":/x"));
    EXPECT_EQ(spec.timeout, context.versionQueryTimeout);
}
