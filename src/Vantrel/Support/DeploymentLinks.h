#pragma once
// The outside addresses this deployment of the app points its users to: the maker's website
// (also the base of the account web pages), its community invitation, the source repository
// and the support mail address. One place, so a deployment changes them here only.

#include <QString>

namespace vantrel::DeploymentLinks {

inline QString website()
{
    return QStringLiteral("https://vantrel.app");
}
// A page of the website, `path` starting with "/".
inline QString websitePage(const QString &path)
{
    return website() + path;
}
inline QString communityInvite()
{
    return QStringLiteral("https://discord.gg/vantrel");
}
inline QString sourceRepository()
{
    return QStringLiteral("https://github.com/vantrel/vantrel");
}
inline QString supportMail()
{
    return QStringLiteral("mailto:support@vantrel.app");
}

} // namespace vantrel::DeploymentLinks
