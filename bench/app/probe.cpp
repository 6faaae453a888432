// Measures a program from outside, as a user's desktop would see it.
//
//   chronomap-bench-probe run --class NAME [--settle-ms MS] [--hold-s S]
//                             [--every-s K] [--timeout-ms T] -- COMMAND...
//     Starts COMMAND, waits for the first Expose of its top-level window whose
//     WM_CLASS (either part) is NAME and then for the first drawing in it (a
//     DAMAGE report), and prints "expose_us=" and "paint_us=" (from the fork).
//     After MS milliseconds it prints a sample of the window's process
//     (/proc: resident and peak memory, CPU, wake-ups), then one every K
//     seconds for S seconds; then it closes the window as a window manager
//     would (WM_DELETE_WINDOW) and prints how the process ended.
//
//   chronomap-bench-probe exec [--repeat R] -- COMMAND...
//     Runs COMMAND R times, standard output to /dev/null, and prints the mean
//     wall time from spawn to exit as "exec_us=".
//
// Exit status 0 when everything was measured, 1 when the program failed
// (never showed its window, died, or exited non-zero), 2 for a usage error,
// 3 when the window was mapped before it could be watched (run it again).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long long micros_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// ---- /proc ----------------------------------------------------------------

long long status_kb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atoll(line.c_str() + n + 1);
    return -1;
}

std::vector<std::string> tasks(pid_t pid) {
    std::vector<std::string> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return out;
}

struct Sample {
    long long rss_kb = -1;
    long long hwm_kb = -1;
    long long cpu_ns = 0;   // time on a CPU, every live thread (schedstat)
    long long ticks = 0;    // utime + stime of the process, clock ticks
    long long wakeups = 0;  // context switches, every live thread
};

Sample sample(pid_t pid) {
    Sample s;
    s.rss_kb = status_kb(pid, "VmRSS");
    s.hwm_kb = status_kb(pid, "VmHWM");
    for (const std::string& task : tasks(pid)) {
        std::ifstream sched(task + "/schedstat");
        long long on_cpu = 0;
        if (sched >> on_cpu) s.cpu_ns += on_cpu;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos)
                s.wakeups += std::atoll(line.c_str() + line.find(':') + 1);
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which may hold blanks and parentheses.
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15) s.ticks += std::atoll(field.c_str());
    }
    return s;
}

// ---- X --------------------------------------------------------------------

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    if (!r) return XCB_ATOM_NONE;
    return r->atom;
}

bool has_class(xcb_connection_t* c, xcb_window_t w, const std::string& name) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!r) return false;
    const char* value = static_cast<const char*>(xcb_get_property_value(r.get()));
    const int length = xcb_get_property_value_length(r.get());
    // "instance\0class\0"
    for (int at = 0; at < length;) {
        const std::string part(value + at, strnlen(value + at, static_cast<std::size_t>(length - at)));
        if (part == name) return true;
        at += static_cast<int>(part.size()) + 1;
    }
    return false;
}

pid_t window_pid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t net_wm_pid) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, net_wm_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || xcb_get_property_value_length(r.get()) != 4) return -1;
    return static_cast<pid_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(r.get())));
}

// ---- options --------------------------------------------------------------

struct Options {
    std::string mode;
    std::string window_class;
    long settle_ms = 1000;
    long hold_s = 0;
    long every_s = 0;
    long timeout_ms = 30000;
    long repeat = 1;
    std::vector<char*> command;
};

bool parse(int argc, char** argv, Options& o) {
    if (argc < 2) return false;
    o.mode = argv[1];
    int i = 2;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string key = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (key == "--class") o.window_class = value;
        else if (key == "--settle-ms") o.settle_ms = std::atol(value);
        else if (key == "--hold-s") o.hold_s = std::atol(value);
        else if (key == "--every-s") o.every_s = std::atol(value);
        else if (key == "--timeout-ms") o.timeout_ms = std::atol(value);
        else if (key == "--repeat") o.repeat = std::atol(value);
        else return false;
    }
    for (++i; i < argc; ++i) o.command.push_back(argv[i]);
    o.command.push_back(nullptr);
    if (o.command.size() < 2) return false;
    if (o.mode == "run") return !o.window_class.empty();
    return o.mode == "exec" && o.repeat > 0;
}

// ---- run ------------------------------------------------------------------

class Run {
public:
    explicit Run(const Options& o) : o_(o) {}

    int main() {
        c_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c_)) {
            std::fputs("probe: cannot open the display\n", stderr);
            return 1;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        protocols_ = atom(c_, "WM_PROTOCOLS");  // also a round trip: the mask is in place
        delete_window_ = atom(c_, "WM_DELETE_WINDOW");
        net_wm_pid_ = atom(c_, "_NET_WM_PID");
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c_, &xcb_damage_id);
        if (damage == nullptr || damage->present == 0) {
            std::fputs("probe: the display has no DAMAGE extension\n", stderr);
            xcb_disconnect(c_);
            return 1;
        }
        damage_event_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));

        const int status = measure();
        xcb_disconnect(c_);
        return status;
    }

private:
    int measure() {
        const Clock::time_point start = Clock::now();
        child_ = fork();
        if (child_ == 0) {
            execvp(o_.command[0], o_.command.data());
            _exit(127);
        }
        if (child_ < 0) return 1;

        if (!wait_for_first_paint(start)) return finish(missed_ ? 3 : 1);
        std::printf("expose_us=%lld\npaint_us=%lld\n", micros(exposed_at_ - start),
                    micros(painted_at_ - start));
        pid_ = window_pid(c_, window_, net_wm_pid_);
        if (pid_ <= 0) pid_ = child_;
        std::printf("pid=%d\n", static_cast<int>(pid_));
        std::fflush(stdout);

        if (!pump_until(Clock::now() + std::chrono::milliseconds(o_.settle_ms))) return finish(1);
        const Clock::time_point first = Clock::now();
        print_sample(0.0);
        const long every = o_.every_s > 0 ? o_.every_s : (o_.hold_s > 0 ? o_.hold_s : 1);
        for (long t = every; t <= o_.hold_s; t += every) {
            if (!pump_until(first + std::chrono::seconds(t))) return finish(1);
            print_sample(static_cast<double>(micros_since(first)) / 1e6);
        }
        return finish(close_window() ? 0 : 1);
    }

    void print_sample(double at_s) {
        const Sample s = sample(pid_);
        std::printf("sample t_s=%.1f rss_kb=%lld hwm_kb=%lld cpu_ns=%lld ticks=%lld wakeups=%lld\n",
                    at_s, s.rss_kb, s.hwm_kb, s.cpu_ns, s.ticks, s.wakeups);
        std::fflush(stdout);
    }

    static long long micros(Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    }

    // False when the program ended, the time ran out, or the window was
    // mapped before it was watched.
    bool wait_for_first_paint(Clock::time_point start) {
        const Clock::time_point deadline = start + std::chrono::milliseconds(o_.timeout_ms);
        while (window_ == XCB_WINDOW_NONE || windows_[window_].painted == Clock::time_point{}) {
            if (missed_ || !next_event(deadline, [this](xcb_generic_event_t* e) { on_event(e); })) {
                std::fprintf(stderr, "probe: no window of class %s was %s\n",
                             o_.window_class.c_str(), window_ == XCB_WINDOW_NONE ? "exposed" : "painted");
                return false;
            }
        }
        exposed_at_ = windows_[window_].exposed;
        painted_at_ = windows_[window_].painted;
        return true;
    }

    void on_event(xcb_generic_event_t* e) {
        const Clock::time_point at = Clock::now();
        const int type = e->response_type & 0x7F;
        if (type == damage_event_) {
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(e);
            auto it = windows_.find(damage->drawable);
            // Drawing before the first Expose is not a paint the user sees.
            if (it != windows_.end() && it->second.exposed != Clock::time_point{} &&
                it->second.painted == Clock::time_point{})
                it->second.painted = at;
            return;
        }
        switch (type) {
        case XCB_CREATE_NOTIFY: {
            const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(e);
            if (create->parent != root_) break;
            const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c_, create->window, XCB_CW_EVENT_MASK, &mask);
            xcb_damage_create(c_, xcb_generate_id(c_), create->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            // Asked after the mask: unmapped now means no Expose can be missed.
            Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(
                c_, xcb_get_window_attributes(c_, create->window), nullptr));
            windows_[create->window].late = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
            break;
        }
        case XCB_EXPOSE: {
            const auto* expose = reinterpret_cast<xcb_expose_event_t*>(e);
            auto it = windows_.find(expose->window);
            if (it == windows_.end() || it->second.exposed != Clock::time_point{}) break;
            it->second.exposed = at;
            if (window_ == XCB_WINDOW_NONE && has_class(c_, expose->window, o_.window_class))
                window_ = expose->window;
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
            auto it = windows_.find(map->window);
            if (it != windows_.end() && it->second.late && window_ == XCB_WINDOW_NONE &&
                has_class(c_, map->window, o_.window_class)) {
                std::fprintf(stderr, "probe: window 0x%x was mapped before it was watched\n",
                             map->window);
                missed_ = true;
            }
            break;
        }
        default:
            break;
        }
    }

    // Handles X events until deadline; false when the program ended first.
    bool pump_until(Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            next_event(deadline, [](xcb_generic_event_t*) {});
            if (xcb_connection_has_error(c_) || !child_alive()) return false;
        }
        return true;
    }

    // Waits for one X event (or the deadline) and hands it on. False on the
    // deadline, a lost connection, or the end of the program.
    template <class Handle>
    bool next_event(Clock::time_point deadline, Handle handle) {
        for (;;) {
            if (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                handle(e);
                std::free(e);
                xcb_flush(c_);
                return true;
            }
            if (xcb_connection_has_error(c_) || !child_alive()) return false;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            // Wake now and then to notice a program that died.
            poll(&p, 1, static_cast<int>(left < 200 ? left : 200));
        }
    }

    bool child_alive() {
        if (exited_) return false;
        int status = 0;
        if (waitpid(child_, &status, WNOHANG) == child_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        return true;
    }

    bool close_window() {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window_;
        message.type = protocols_;
        message.data.data32[0] = delete_window_;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (child_alive() && Clock::now() < deadline) usleep(10000);
        if (!exited_) {
            std::fputs("probe: the window did not close\n", stderr);
            return false;
        }
        return true;
    }

    int finish(int status) {
        if (!exited_ && child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, &status_, 0);
            exited_ = true;
            std::puts("killed=1");
            return status != 0 ? status : 1;
        }
        if (WIFSIGNALED(status_)) {
            std::printf("signal=%d\n", WTERMSIG(status_));
            return 1;
        }
        std::printf("exit=%d\n", WEXITSTATUS(status_));
        return WEXITSTATUS(status_) == 0 ? status : 1;
    }

    const Options& o_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t delete_window_ = XCB_ATOM_NONE;
    xcb_atom_t net_wm_pid_ = XCB_ATOM_NONE;
    struct Watched {
        bool late = false;  // mapped before its events were selected
        Clock::time_point exposed;
        Clock::time_point painted;
    };
    std::map<xcb_window_t, Watched> windows_;
    int damage_event_ = -1;
    bool missed_ = false;
    Clock::time_point exposed_at_;
    Clock::time_point painted_at_;
    pid_t child_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

// ---- exec -----------------------------------------------------------------

int exec_mode(const Options& o) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    long long total = 0;
    int status = 0;
    for (long i = 0; i < o.repeat && status == 0; ++i) {
        const Clock::time_point start = Clock::now();
        pid_t pid = -1;
        int wait_status = 0;
        if (posix_spawnp(&pid, o.command[0], &actions, nullptr, o.command.data(), environ) != 0 ||
            waitpid(pid, &wait_status, 0) != pid || !WIFEXITED(wait_status) ||
            WEXITSTATUS(wait_status) != 0) {
            std::fprintf(stderr, "probe: %s failed\n", o.command[0]);
            status = 1;
        }
        total += micros_since(start);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (status == 0) std::printf("exec_us=%.1f\n", static_cast<double>(total) / static_cast<double>(o.repeat));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs("usage: chronomap-bench-probe run --class NAME [--settle-ms MS] [--hold-s S]\n"
                   "                                 [--every-s K] [--timeout-ms T] -- COMMAND...\n"
                   "       chronomap-bench-probe exec [--repeat R] -- COMMAND...\n",
                   stderr);
        return 2;
    }
    if (o.mode == "exec") return exec_mode(o);
    return Run(o).main();
}
