#pragma once
// The contacts family (search and add contacts). Vocabulary only: this app serves none of it.

#include "VantrelProtocol/RecordCoding.h"

#include <QList>

namespace vantrel {

enum class VantrelContactsCommand { search, add };

struct VantrelContactsSearchParams
{
    std::optional<QString> query;
    std::optional<qint64> limit;
    friend bool operator==(const VantrelContactsSearchParams &, const VantrelContactsSearchParams &) = default;
    VANTREL_RECORD(VantrelContactsSearchParams, VANTREL_FIELD("query", query), VANTREL_FIELD("limit", limit))
};

struct VantrelContactsAddParams
{
    std::optional<QString> givenName;
    std::optional<QString> familyName;
    std::optional<QString> organizationName;
    std::optional<QString> displayName;
    std::optional<QList<QString>> phoneNumbers;
    std::optional<QList<QString>> emails;
    friend bool operator==(const VantrelContactsAddParams &, const VantrelContactsAddParams &) = default;
    VANTREL_RECORD(VantrelContactsAddParams, VANTREL_FIELD("givenName", givenName),
        VANTREL_FIELD("familyName", familyName), VANTREL_FIELD("organizationName", organizationName),
        VANTREL_FIELD("displayName", displayName), VANTREL_FIELD("phoneNumbers", phoneNumbers),
        VANTREL_FIELD("emails", emails))
};

struct VantrelContactPayload
{
    QString identifier;
    QString displayName;
    QString givenName;
    QString familyName;
    QString organizationName;
    QList<QString> phoneNumbers;
    QList<QString> emails;
    friend bool operator==(const VantrelContactPayload &, const VantrelContactPayload &) = default;
    VANTREL_RECORD(VantrelContactPayload, VANTREL_FIELD("identifier", identifier),
        VANTREL_FIELD("displayName", displayName), VANTREL_FIELD("givenName", givenName),
        VANTREL_FIELD("familyName", familyName), VANTREL_FIELD("organizationName", organizationName),
        VANTREL_FIELD("phoneNumbers", phoneNumbers), VANTREL_FIELD("emails", emails))
};

struct VantrelContactsSearchPayload
{
    QList<VantrelContactPayload> contacts;
    friend bool operator==(const VantrelContactsSearchPayload &, const VantrelContactsSearchPayload &) = default;
    VANTREL_RECORD(VantrelContactsSearchPayload, VANTREL_FIELD("contacts", contacts))
};

struct VantrelContactsAddPayload
{
    VantrelContactPayload contact;
    friend bool operator==(const VantrelContactsAddPayload &, const VantrelContactsAddPayload &) = default;
    VANTREL_RECORD(VantrelContactsAddPayload, VANTREL_FIELD("contact", contact))
};

} // namespace vantrel

VANTREL_STRING_ENUM(vantrel::VantrelContactsCommand, { vantrel::VantrelContactsCommand::search, "contacts.search" },
    { vantrel::VantrelContactsCommand::add, "contacts.add" })
