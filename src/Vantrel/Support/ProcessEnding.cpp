#include "Vantrel/Support/ProcessEnding.h"

#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace vantrel::ProcessEnding {

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the mark is made inside a signal handler");

std::atomic<int> firstSignal { 0 };
std::atomic<bool> armed { false };
// Written once by the first mark; the forced exit's thread waits on the read end.
std::atomic<int> wakeFd { -1 };

} // namespace

void markFromSignal(int signal) noexcept
{
    int none = 0;
    if (!firstSignal.compare_exchange_strong(none, signal == 0 ? -1 : signal))
        return;
    const int saved = errno;
    if (const int fd = wakeFd.load(); fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

bool requested() noexcept
{
    return firstSignal.load() != 0;
}

int signalNumber() noexcept
{
    return firstSignal.load();
}

void armForcedExit(std::chrono::milliseconds delay)
{
    if (armed.exchange(true))
        return;
    int fds[2] = { -1, -1 };
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        armed = false;
        return;
    }
    std::thread([readFd = fds[0], delay] {
        char byte = 0;
        while (::read(readFd, &byte, 1) < 0 && errno == EINTR) { }
        std::this_thread::sleep_for(delay);
        // Said straight to standard error: the main thread, stalled, may hold the log's lock.
        static constexpr char said[]
            = "vantrel: forced exit: the app did not end in time after the termination signal\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, said, sizeof said - 1);
        ::_exit(0);
    }).detach();
    wakeFd = fds[1];
    // A signal that came while the thread was being made found no pipe yet.
    if (requested()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fds[1], &byte, 1);
    }
}

bool forcedExitArmed() noexcept
{
    return armed.load();
}

void forget() noexcept
{
    firstSignal = 0;
}

} // namespace vantrel::ProcessEnding
