#pragma once
// Root reads and writes any folder through its capabilities to override file permissions (and
// changes the mode of anyone's), and access() raises them again from the permitted set.
// asAUser() runs `check` on a thread of its own that has given them up for good (capabilities
// belong to a thread), so that a folder's mode and owner count for root as for a user. False
// when they could not be given up.

#include <functional>
#include <thread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantrel::test {

inline bool asAUser(const std::function<void()> &check)
{
    bool dropped = ::geteuid() != 0;
    std::thread thread([&] {
        if (!dropped) {
            __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
            __user_cap_data_struct data[2] {};
            if (syscall(SYS_capget, &header, data) != 0)
                return;
            const unsigned overrides = (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER);
            data[0].effective &= ~overrides;
            data[0].permitted &= ~overrides;
            data[0].inheritable &= ~overrides;
            dropped = syscall(SYS_capset, &header, data) == 0;
        }
        if (dropped)
            check();
    });
    thread.join();
    return dropped;
}

} // namespace vantrel::test
