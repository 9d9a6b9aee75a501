#include "Vantrel/Platform/ProcessEnvironmentCache.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(ProcessEnvironmentCache, SeesEveryChangeOfTheEnvironment)
{
    const char *name = "VANTREL_ENVIRONMENT_CACHE_PROBE";
    const QString key = QLatin1String(name);
    qunsetenv(name);
    EXPECT_EQ(ProcessEnvironmentCache::current(), QProcessEnvironment::systemEnvironment());
    EXPECT_FALSE(ProcessEnvironmentCache::current().contains(key));
    // The count moves with every change and only then.
    const quint64 generation = ProcessEnvironmentCache::generation();
    EXPECT_EQ(ProcessEnvironmentCache::generation(), generation);
    qputenv(name, "one");
    EXPECT_GT(ProcessEnvironmentCache::generation(), generation);
    EXPECT_EQ(ProcessEnvironmentCache::current().value(key), QStringLiteral("one"));
    qputenv(name, "two"); // a value of the same length
    EXPECT_EQ(ProcessEnvironmentCache::current().value(key), QStringLiteral("two"));
    qputenv(name, "one"); // back to a value set before
    EXPECT_EQ(ProcessEnvironmentCache::current().value(key), QStringLiteral("one"));
    qunsetenv(name);
    EXPECT_FALSE(ProcessEnvironmentCache::current().contains(key));
    EXPECT_EQ(ProcessEnvironmentCache::current(), QProcessEnvironment::systemEnvironment());
}
