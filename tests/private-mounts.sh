#!/bin/sh
# Runs a test command in a mount namespace of its own, where the test may mount small file
# systems (a full disk) that nobody else sees and that end with it: in a user namespace that maps
# the caller to root, so it works as a user and as root alike. Where namespaces are not allowed
# (a container without them) it says so and the entry skips.
if ! unshare -rm true 2>/dev/null; then
  echo "private-mounts: not run: this system gives no mount namespace (unshare -rm) to $(id -un)" >&2
  exit 77
fi
VANTREL_PRIVATE_MOUNTS=1 exec unshare -rm -- "$@"
