// A writer of the approvals file that is killed mid-write: adds an allowlist entry through the
// real store and stops itself (SIGSTOP) once its temporary file holds every byte, token
// included, before the rename. The test then kills it, so the leftover is exactly what a
// crash at that point leaves.
//
// Usage: exec-approvals-write-child <state folder> <pattern>

#include "Vantrel/ExecApprovals/ExecApprovalsStore.h"
#include "VantrelKit/Identity/PrivateFiles.h"

#include <QString>

#include <csignal>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    qputenv("VANTREL_STATE_DIR", argv[1]);
    vantrel::PrivateFiles::testing::setBeforeRenameHook([] { std::raise(SIGSTOP); });
    vantrel::ExecApprovalsStore::addAllowlistEntry(std::nullopt, QString::fromUtf8(argv[2]));
    return 0;
}
