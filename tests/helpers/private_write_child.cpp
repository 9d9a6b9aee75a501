// A writer that is killed mid-write: stores a device token through the real store and stops
// itself (SIGSTOP) once its temporary file holds every byte, before the rename. The test
// then kills it, so the leftover is exactly what a crash at that point leaves.
//
// Usage: private-write-child <state folder> <device id> <role> <token>

#include "VantrelKit/Identity/DeviceAuthStore.h"
#include "VantrelKit/Identity/PrivateFiles.h"

#include <QString>

#include <csignal>

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    qputenv("VANTREL_STATE_DIR", argv[1]);
    vantrel::PrivateFiles::testing::setBeforeRenameHook([] { std::raise(SIGSTOP); });
    vantrel::DeviceAuthStore::storeToken(
        QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]), {});
    return 0;
}
