// Measures a program from outside, as a user's desktop would see it.
//
//   chronomap-bench-probe run --class NAME [--settle-ms MS] [--focus window|away]
//                             [--hold-s S] [--every-s K] [--timeout-ms T]
//                             [--trace 1] -- COMMAND...
//     Starts COMMAND, maps its top-level windows as a window manager would
//     (watching each before it shows), and waits for the first Expose of the one
//     whose WM_CLASS (either part) is NAME, the first drawing in it (a DAMAGE
//     report), and the first frame whose pixels show text (after each DAMAGE
//     report, the window's pixels are read and their colours counted; the
//     frame counts from its report, not from the end of its reading). Prints
//     "expose_us=", "paint_us=" and "text_us=" (from the fork) and
//     "start_cpu_us=" (the process's CPU time, every thread, ended ones too,
//     when that frame was seen). After MS milliseconds it prints the memory
//     (/proc/PID/smaps_rollup and status), gives the keyboard focus to the
//     window or to no window at all when asked, waits MS milliseconds again,
//     then prints a sample (CPU time, voluntary and involuntary switches), one
//     every K seconds for S seconds; then it closes the window as a window
//     manager would (WM_DELETE_WINDOW) and prints how the process ended and
//     its whole life's resource use (wait4).
//
//   chronomap-bench-probe exec [--repeat R] -- COMMAND...
//     Runs COMMAND R times, standard output to /dev/null, and prints the mean
//     wall time from spawn to exit as "exec_us=" and the mean CPU time as
//     "exec_cpu_us=".
//
// Exit status 0 when everything was measured, 1 when the program failed
// (never showed its window or text, died, or exited non-zero), 2 for a usage
// error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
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

long long timeval_us(const timeval& t) {
    return static_cast<long long>(t.tv_sec) * 1000000LL + t.tv_usec;
}

// ---- /proc ----------------------------------------------------------------

// The "Key:   value kB" of a /proc file; -1 when absent.
long long proc_kb(const std::string& path, const char* key) {
    std::ifstream in(path);
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atoll(line.c_str() + n + 1);
    return -1;
}

// CPU time of the whole process: every thread, those that ended too.
long long process_cpu_ns(pid_t pid) {
    clockid_t clock{};
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// utime + stime + cutime + cstime of /proc/PID/stat, in clock ticks.
long long stat_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which may hold blanks and parentheses.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 17 && fields >> field; ++i)
        if (i >= 14) ticks += std::atoll(field.c_str());
    return ticks;
}

struct Memory {
    long long pss_anon_kb = -1;
    long long uss_kb = -1;  // private pages, clean and dirty
    long long rss_kb = -1;
    long long hwm_kb = -1;
};

Memory memory(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    Memory m;
    m.pss_anon_kb = proc_kb(dir + "/smaps_rollup", "Pss_Anon");
    const long long clean = proc_kb(dir + "/smaps_rollup", "Private_Clean");
    const long long dirty = proc_kb(dir + "/smaps_rollup", "Private_Dirty");
    if (clean >= 0 && dirty >= 0) m.uss_kb = clean + dirty;
    m.rss_kb = proc_kb(dir + "/status", "VmRSS");
    m.hwm_kb = proc_kb(dir + "/status", "VmHWM");
    return m;
}

// Context switches of every thread of a process. /proc shows only the live
// threads, so each thread's last count is kept: a thread that ends keeps what
// it did. Looked at whenever the probe wakes (at least every 200 ms).
class Switches {
public:
    void look(pid_t pid) {
        const std::string dir = "/proc/" + std::to_string(pid) + "/task";
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) return;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string status = dir + "/" + e->d_name + "/status";
            const long long voluntary = proc_kb(status, "voluntary_ctxt_switches");
            const long long involuntary = proc_kb(status, "nonvoluntary_ctxt_switches");
            if (voluntary < 0 || involuntary < 0) continue;  // ended meanwhile
            Counts& counts = by_thread_[std::atoi(e->d_name)];
            counts.voluntary = std::max(counts.voluntary, voluntary);
            counts.involuntary = std::max(counts.involuntary, involuntary);
        }
        closedir(d);
    }
    long long voluntary() const { return sum(&Counts::voluntary); }
    long long involuntary() const { return sum(&Counts::involuntary); }
    std::size_t threads() const { return by_thread_.size(); }

private:
    struct Counts {
        long long voluntary = 0;
        long long involuntary = 0;
    };
    long long sum(long long Counts::*field) const {
        long long total = 0;
        for (const auto& [tid, counts] : by_thread_) total += counts.*field;
        return total;
    }
    std::map<pid_t, Counts> by_thread_;
};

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

// What a frame of a window holds, by colour.
struct Frame {
    int pixels = 0;
    int colours = 0;
    int ink = 0;  // pixels much darker than the frame's most common colour
};

// A frame shows text when it has ink and many shades of it: the programs
// measured all draw antialiased text, while their flat fills and bevels take
// at most a dozen colours. (Text in a bitmap font would not be seen.)
constexpr int kTextColours = 24;
constexpr int kTextInkPixels = 60;

bool shows_text(const Frame& f) { return f.ink >= kTextInkPixels && f.colours >= kTextColours; }

int luminance(std::uint32_t pixel) {
    const int r = static_cast<int>((pixel >> 16) & 0xFF);
    const int g = static_cast<int>((pixel >> 8) & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    return (299 * r + 587 * g + 114 * b) / 1000;
}

// Reads the window's pixels (its children's too, as they are on the screen).
bool read_frame(xcb_connection_t* c, xcb_window_t w, Frame& out) {
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!g || g->width == 0 || g->height == 0) return false;
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, g->width, g->height, ~0U), nullptr));
    if (!image || image->depth < 24) return false;
    const int bytes = xcb_get_image_data_length(image.get());
    const std::uint8_t* data = xcb_get_image_data(image.get());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bytes) / 4);
    std::memcpy(pixels.data(), data, pixels.size() * 4);
    for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
    out = Frame{};
    out.pixels = static_cast<int>(pixels.size());
    // The colours counted in an open-addressed table (a window has hundreds),
    // not by sorting: the time a frame takes to read delays the next report.
    struct Slot {
        std::uint32_t colour = 0;
        std::uint32_t count = 0;  // 0: empty
    };
    std::vector<Slot> table(1024);
    std::size_t used = 0;
    for (const std::uint32_t p : pixels) {
        std::size_t mask = table.size() - 1;
        std::size_t i = (p * 2654435761U) & mask;
        while (table[i].count != 0 && table[i].colour != p) i = (i + 1) & mask;
        if (table[i].count == 0) {
            if (2 * (used + 1) > table.size()) {
                std::vector<Slot> grown(table.size() * 2);
                mask = grown.size() - 1;
                for (const Slot& s : table) {
                    if (s.count == 0) continue;
                    std::size_t k = (s.colour * 2654435761U) & mask;
                    while (grown[k].count != 0) k = (k + 1) & mask;
                    grown[k] = s;
                }
                table.swap(grown);
                i = (p * 2654435761U) & mask;
                while (table[i].count != 0) i = (i + 1) & mask;
            }
            table[i].colour = p;
            ++used;
        }
        ++table[i].count;
    }
    out.colours = static_cast<int>(used);
    std::uint32_t common = 0;
    std::uint32_t common_run = 0;
    for (const Slot& s : table) {
        // Ties go to the lower colour, as a sorted count would take it.
        if (s.count > common_run || (s.count == common_run && s.count != 0 && s.colour < common)) {
            common_run = s.count;
            common = s.colour;
        }
    }
    const int paper = luminance(common);
    for (std::uint32_t p : pixels)
        if (luminance(p) < paper / 2) ++out.ink;
    return true;
}

// ---- options --------------------------------------------------------------

struct Options {
    std::string mode;
    std::string window_class;
    std::string focus;  // "", "window" or "away"
    long settle_ms = 1000;
    long hold_s = 0;
    long every_s = 0;
    long timeout_ms = 30000;
    long repeat = 1;
    bool trace = false;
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
        else if (key == "--focus") o.focus = value;
        else if (key == "--hold-s") o.hold_s = std::atol(value);
        else if (key == "--every-s") o.every_s = std::atol(value);
        else if (key == "--timeout-ms") o.timeout_ms = std::atol(value);
        else if (key == "--repeat") o.repeat = std::atol(value);
        else if (key == "--trace") o.trace = std::atol(value) != 0;
        else return false;
    }
    for (++i; i < argc; ++i) o.command.push_back(argv[i]);
    o.command.push_back(nullptr);
    if (o.command.size() < 2) return false;
    if (o.focus != "" && o.focus != "window" && o.focus != "away") return false;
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
        // Top-level windows are mapped by the probe, as a window manager
        // maps them, so each is watched before it can show.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_void_cookie_t redirect =
            xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask);
        if (Reply<xcb_generic_error_t> error{xcb_request_check(c_, redirect)}) {
            std::fputs("probe: another window manager runs on the display\n", stderr);
            xcb_disconnect(c_);
            return 1;
        }
        protocols_ = atom(c_, "WM_PROTOCOLS");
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
        start_ = Clock::now();
        child_ = fork();
        if (child_ == 0) {
            execvp(o_.command[0], o_.command.data());
            _exit(127);
        }
        if (child_ < 0) return 1;

        if (!wait_for_text()) return finish(1);
        std::printf("expose_us=%lld\npaint_us=%lld\ntext_us=%lld\nstart_cpu_us=%lld\n"
                    "text_colours=%d\ntext_ink=%d\n",
                    micros(watched().exposed - start_), micros(watched().painted - start_),
                    micros(text_at_ - start_), text_cpu_ns_ / 1000, text_frame_.colours,
                    text_frame_.ink);
        std::printf("pid=%d\n", static_cast<int>(pid_));
        std::fflush(stdout);

        if (!pump_until(Clock::now() + std::chrono::milliseconds(o_.settle_ms))) return finish(1);
        const Memory m = memory(pid_);
        std::printf("pss_anon_kb=%lld\nuss_kb=%lld\nrss_kb=%lld\nhwm_kb=%lld\n", m.pss_anon_kb,
                    m.uss_kb, m.rss_kb, m.hwm_kb);
        std::fflush(stdout);

        if (!o_.focus.empty()) {
            if (o_.focus == "window")
                xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
            else
                xcb_set_input_focus(c_, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
            xcb_flush(c_);
            if (!pump_until(Clock::now() + std::chrono::milliseconds(o_.settle_ms)))
                return finish(1);
            Reply<xcb_get_input_focus_reply_t> f(
                xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
            std::printf("focus=%s\n", f && f->focus == window_ ? "window" : "elsewhere");
        }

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
        switches_.look(pid_);
        std::printf("sample t_s=%.1f cpu_ns=%lld ticks=%lld vcsw=%lld ivcsw=%lld threads=%zu "
                    "rss_kb=%lld\n",
                    at_s, process_cpu_ns(pid_), stat_ticks(pid_), switches_.voluntary(),
                    switches_.involuntary(), switches_.threads(), memory(pid_).rss_kb);
        std::fflush(stdout);
    }

    static long long micros(Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    }

    // A top-level window: what the user sees of it.
    struct Shown {
        Clock::time_point exposed;  // first Expose of it or of a window inside it
        Clock::time_point painted;  // first drawing in it after that
    };
    // Every window of a top-level's tree, each with its own DAMAGE, so that
    // drawing in a child window is seen however the server reports it.
    struct Watched {
        xcb_window_t top = XCB_WINDOW_NONE;
        xcb_damage_damage_t damage = XCB_NONE;
    };
    Shown& watched() { return shown_[window_]; }

    // False when the program ended or the time ran out.
    bool wait_for_text() {
        const Clock::time_point deadline = start_ + std::chrono::milliseconds(o_.timeout_ms);
        while (text_at_ == Clock::time_point{}) {
            if (!next_event(deadline, [this](xcb_generic_event_t* e) { on_event(e); })) {
                const char* what = window_ == XCB_WINDOW_NONE                 ? "exposed"
                                   : watched().painted == Clock::time_point{} ? "painted"
                                                                              : "showing text";
                std::fprintf(stderr, "probe: no window of class %s was %s\n",
                             o_.window_class.c_str(), what);
                return false;
            }
        }
        return true;
    }

    // A drawing in the window, reported at the time given: is there text on
    // it now? The damage is taken away first, so drawing that goes on while
    // the pixels are read reports again. A frame with text counts from its
    // report, CPU time too: reading a window back takes the probe time in
    // proportion to the window's size, which is not the program's.
    void on_drawing(const Watched& w, Clock::time_point reported) {
        const long long cpu_ns = text_at_ == Clock::time_point{} ? process_cpu_ns(pid_) : -1;
        xcb_damage_subtract(c_, w.damage, XCB_NONE, XCB_NONE);
        Frame frame;
        if (!read_frame(c_, window_, frame)) return;
        if (o_.trace)
            std::fprintf(stderr,
                         "probe: frame reported at %lld us, read by %lld us: %d pixels, %d colours, "
                         "%d ink\n",
                         micros(reported - start_), micros(Clock::now() - start_), frame.pixels,
                         frame.colours, frame.ink);
        if (!shows_text(frame) || text_at_ != Clock::time_point{}) return;
        text_cpu_ns_ = cpu_ns;
        text_at_ = reported;
        text_frame_ = frame;
        // Drawn before its Expose was handled: the first drawing seen is this.
        Shown& shown = shown_[window_];
        if (shown.painted == Clock::time_point{}) shown.painted = reported;
    }

    // Watches a window and every window inside it, now and later.
    void watch_tree(xcb_window_t window, xcb_window_t top) {
        Watched& w = watched_[window];
        if (w.damage != XCB_NONE) return;
        w.top = top;
        const std::uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
        w.damage = xcb_generate_id(c_);
        xcb_damage_create(c_, w.damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        // Asked after the mask: a child made later is reported instead.
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr));
        if (!tree) return;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) watch_tree(children[i], top);
    }

    void configure_as_asked(const xcb_configure_request_event_t& request) {
        // The values in the order of their mask bits, as the request lists them.
        const std::pair<std::uint16_t, std::uint32_t> fields[] = {
            {XCB_CONFIG_WINDOW_X, static_cast<std::uint32_t>(request.x)},
            {XCB_CONFIG_WINDOW_Y, static_cast<std::uint32_t>(request.y)},
            {XCB_CONFIG_WINDOW_WIDTH, request.width},
            {XCB_CONFIG_WINDOW_HEIGHT, request.height},
            {XCB_CONFIG_WINDOW_BORDER_WIDTH, request.border_width},
            {XCB_CONFIG_WINDOW_SIBLING, request.sibling},
            {XCB_CONFIG_WINDOW_STACK_MODE, request.stack_mode},
        };
        std::vector<std::uint32_t> values;
        for (const auto& [bit, value] : fields)
            if ((request.value_mask & bit) != 0) values.push_back(value);
        xcb_configure_window(c_, request.window, request.value_mask, values.data());
    }

    void on_event(xcb_generic_event_t* e) {
        const Clock::time_point at = Clock::now();
        const int type = e->response_type & 0x7F;
        if (type == damage_event_) {
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(e);
            auto it = watched_.find(damage->drawable);
            if (it == watched_.end()) return;
            Shown& shown = shown_[it->second.top];
            // Drawing before the first Expose is not a paint the user sees.
            if (shown.exposed == Clock::time_point{}) return;
            if (shown.painted == Clock::time_point{}) shown.painted = at;
            if (it->second.top == window_ && (text_at_ == Clock::time_point{} || o_.trace))
                on_drawing(it->second, at);
            return;
        }
        switch (type) {
        case XCB_MAP_REQUEST: {
            // Watched before it is mapped, so no Expose or drawing is missed.
            const auto* request = reinterpret_cast<xcb_map_request_event_t*>(e);
            watch_tree(request->window, request->window);
            xcb_map_window(c_, request->window);
            break;
        }
        case XCB_CONFIGURE_REQUEST: {
            // Granted as asked, as a window manager that places nothing would.
            const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(e);
            if (o_.trace)
                std::fprintf(stderr, "probe: configure request at %lld us\n",
                             micros(Clock::now() - start_));
            configure_as_asked(*request);
            break;
        }
        case XCB_CREATE_NOTIFY: {
            const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(e);
            auto parent = watched_.find(create->parent);
            if (parent != watched_.end()) watch_tree(create->window, parent->second.top);
            break;
        }
        case XCB_EXPOSE: {
            const auto* expose = reinterpret_cast<xcb_expose_event_t*>(e);
            auto it = watched_.find(expose->window);
            if (it == watched_.end()) break;
            const xcb_window_t top = it->second.top;
            Shown& shown = shown_[top];
            if (shown.exposed == Clock::time_point{}) shown.exposed = at;
            if (window_ == XCB_WINDOW_NONE && has_class(c_, top, o_.window_class)) {
                window_ = top;
                // The program behind the window, which may be a child of the command.
                pid_ = window_pid(c_, window_, net_wm_pid_);
                if (pid_ <= 0) pid_ = child_;
            }
            // What was drawn before the Expose does not count. The damage of
            // the background the server filled at the map may already hold
            // the program's first drawing, which then reports nothing new:
            // the pixels are read once the damage is taken away.
            if (top == window_ && text_at_ == Clock::time_point{}) on_drawing(it->second, at);
            else xcb_damage_subtract(c_, it->second.damage, XCB_NONE, XCB_NONE);
            break;
        }
        default:
            break;
        }
    }

    // Handles X events until deadline (windows are still mapped and
    // configured as asked); false when the program ended first.
    bool pump_until(Clock::time_point deadline) {
        while (Clock::now() < deadline) {
            next_event(deadline, [this](xcb_generic_event_t* e) { on_event(e); });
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
            if (pid_ > 0) switches_.look(pid_);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            // Wake now and then to notice a program that died, and to see
            // its threads before they end.
            poll(&p, 1, static_cast<int>(left < 200 ? left : 200));
        }
    }

    bool child_alive() {
        if (exited_) return false;
        int status = 0;
        if (wait4(child_, &status, WNOHANG, &usage_) == child_) {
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
            wait4(child_, &status_, 0, &usage_);
            exited_ = true;
            std::puts("killed=1");
            return status != 0 ? status : 1;
        }
        std::printf("life_cpu_us=%lld\nlife_vcsw=%ld\nlife_ivcsw=%ld\n",
                    timeval_us(usage_.ru_utime) + timeval_us(usage_.ru_stime), usage_.ru_nvcsw,
                    usage_.ru_nivcsw);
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
    std::map<xcb_window_t, Watched> watched_;
    std::map<xcb_window_t, Shown> shown_;
    int damage_event_ = -1;
    Clock::time_point start_;
    Clock::time_point text_at_;
    long long text_cpu_ns_ = -1;
    Frame text_frame_;
    Switches switches_;
    pid_t child_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    rusage usage_{};
};

// ---- exec -----------------------------------------------------------------

int exec_mode(const Options& o) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    long long total = 0;
    long long total_cpu = 0;
    int status = 0;
    for (long i = 0; i < o.repeat && status == 0; ++i) {
        const Clock::time_point start = Clock::now();
        pid_t pid = -1;
        int wait_status = 0;
        rusage usage{};
        if (posix_spawnp(&pid, o.command[0], &actions, nullptr, o.command.data(), environ) != 0 ||
            wait4(pid, &wait_status, 0, &usage) != pid || !WIFEXITED(wait_status) ||
            WEXITSTATUS(wait_status) != 0) {
            std::fprintf(stderr, "probe: %s failed\n", o.command[0]);
            status = 1;
        }
        total += micros_since(start);
        total_cpu += timeval_us(usage.ru_utime) + timeval_us(usage.ru_stime);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (status == 0) {
        const double n = static_cast<double>(o.repeat);
        std::printf("exec_us=%.1f\nexec_cpu_us=%.1f\n", static_cast<double>(total) / n,
                    static_cast<double>(total_cpu) / n);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs("usage: chronomap-bench-probe run --class NAME [--settle-ms MS]\n"
                   "           [--focus window|away] [--hold-s S] [--every-s K] [--timeout-ms T]\n"
                   "           [--trace 1] -- COMMAND...\n"
                   "       chronomap-bench-probe exec [--repeat R] -- COMMAND...\n",
                   stderr);
        return 2;
    }
    if (o.mode == "exec") return exec_mode(o);
    return Run(o).main();
}
