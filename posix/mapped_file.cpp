#include "posix/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>

namespace chronomap::posix {

namespace {

// The handler may run on any thread at any moment, so what it reads is in
// lock-free atomics, set up before a mapping is marked live.
enum SlotState : int { kFree, kBusy, kLive };
struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<std::uintptr_t> begin{0}, end{0};  // end: the last page's end
    std::atomic<bool> cut{false};
};
// A process reads a file or two at once; more simply go unmapped.
constexpr int kSlots = 16;
Slot slots[kSlots];
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

std::atomic<bool> any_cut{false};

// What tells a mapped file written to since: its descriptor, kept, and its
// times, size and links then. Never read by the handler.
struct Written {
    int fd = -1;
    struct stat then {};
};
Written written[kSlots];
std::mutex written_lock;

bool written_since(const Written& file) {
    struct stat now {};
    if (file.fd < 0 || ::fstat(file.fd, &now) != 0) return false;
    auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    // The change time moves with a write even where the modification time is
    // put back (cp -p), and with a link added or taken away: a file renamed
    // over this one leaves its bytes as they were.
    return now.st_size != file.then.st_size || !same(now.st_mtim, file.then.st_mtim) ||
           (!same(now.st_ctim, file.then.st_ctim) && now.st_nlink == file.then.st_nlink);
}
std::atomic<bool> installed{false};
std::uintptr_t page_size = 0;  // set before the handler is installed
struct sigaction previous {};
std::mutex installing;

// A fault comes back by itself when the handler returns; a signal sent (kill)
// or reported after the fact does not, and is sent again as it came.
bool comes_back(const siginfo_t* info) {
    return info->si_code == BUS_ADRALN || info->si_code == BUS_ADRERR || info->si_code == BUS_OBJERR
#ifdef BUS_MCEERR_AR
           || info->si_code == BUS_MCEERR_AR
#endif
        ;
}

void on_sigbus(int signal, siginfo_t* info, void*) {
    const int saved_errno = errno;
    if (info->si_code == BUS_ADRERR) {
        const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (Slot& slot : slots) {
            if (slot.state.load(std::memory_order_acquire) != kLive) continue;
            const std::uintptr_t begin = slot.begin.load(std::memory_order_relaxed);
            const std::uintptr_t end = slot.end.load(std::memory_order_relaxed);
            if (at < begin || at >= end) continue;
            // Every page past the cut faults alike, so the rest goes at once.
            const std::uintptr_t from = at & ~(page_size - 1);
            void* zeros = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeros == MAP_FAILED) break;
            slot.cut.store(true, std::memory_order_relaxed);
            any_cut.store(true, std::memory_order_relaxed);
            errno = saved_errno;
            return;
        }
    }
    // Not ours: the signal is the previous action's, default death included.
    // Should that one live on, the next mapping puts the guard back.
    ::sigaction(signal, &previous, nullptr);
    installed.store(false, std::memory_order_relaxed);
    if (!comes_back(info))
        (void)::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::syscall(SYS_gettid), signal, info);
    errno = saved_errno;
}

bool install_guard() {
    const std::lock_guard lock(installing);
    if (installed.load(std::memory_order_relaxed)) return true;
    if (page_size == 0) page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction ours {};
    ours.sa_sigaction = on_sigbus;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&ours.sa_mask);
    if (::sigaction(SIGBUS, nullptr, &previous) != 0 || ::sigaction(SIGBUS, &ours, nullptr) != 0) return false;
    installed.store(true, std::memory_order_relaxed);
    return true;
}

int claim_slot() {
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) return i;
    }
    return -1;
}

}  // namespace

std::optional<MappedFile> MappedFile::map(int fd, std::size_t size) {
    if (size == 0 || !install_guard()) return std::nullopt;
    const int slot = claim_slot();
    if (slot < 0) return std::nullopt;
    Written file;
    if (::fstat(fd, &file.then) == 0) file.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    void* bytes = file.fd >= 0 ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    if (bytes == MAP_FAILED) {
        if (file.fd >= 0) ::close(file.fd);
        slots[slot].state.store(kFree, std::memory_order_release);
        return std::nullopt;
    }
    {
        const std::lock_guard lock(written_lock);
        written[slot] = file;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
    Slot& s = slots[slot];
    s.begin.store(begin, std::memory_order_relaxed);
    s.end.store(begin + (size + page_size - 1) / page_size * page_size, std::memory_order_relaxed);
    s.cut.store(false, std::memory_order_relaxed);
    s.state.store(kLive, std::memory_order_release);
    return MappedFile(static_cast<unsigned char*>(bytes), size, slot);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)),
      slot_(std::exchange(other.slot_, -1)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

MappedFile::~MappedFile() { release(); }

void MappedFile::release() noexcept {
    if (slot_ < 0) return;
    Slot& s = slots[slot_];
    // No longer guarded before it is unmapped: the range may be reused at once.
    s.state.store(kBusy, std::memory_order_release);
    ::munmap(bytes_, size_);
    {
        const std::lock_guard lock(written_lock);
        ::close(std::exchange(written[slot_], Written{}).fd);
    }
    s.state.store(kFree, std::memory_order_release);
    bytes_ = nullptr;
    size_ = 0;
    slot_ = -1;
}

bool MappedFile::cut() const noexcept {
    return slot_ >= 0 && slots[slot_].cut.load(std::memory_order_relaxed);
}

bool MappedFile::changed() const noexcept {
    if (slot_ < 0) return false;
    const std::lock_guard lock(written_lock);
    return written_since(written[slot_]);
}

bool any_mapping_was_cut() noexcept { return any_cut.load(std::memory_order_relaxed); }

bool any_held_mapping_changed() noexcept {
    const std::lock_guard lock(written_lock);
    for (const Written& file : written)
        if (written_since(file)) return true;
    return false;
}

}  // namespace chronomap::posix
