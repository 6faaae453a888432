#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/session_bus.h"

namespace chronomap::platform {
namespace {

namespace fs = std::filesystem;

class SessionBus : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "chronomap-bus.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* dir : {"runtime", "empty", "bin", "other"}) fs::create_directory(root_ / dir);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string at(const char* name) const { return (root_ / name).string(); }
    void make_file(const char* name, mode_t mode) const {
        const int fd = open(at(name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, mode);
        ASSERT_GE(fd, 0);
        close(fd);
        chmod(at(name).c_str(), mode);
    }

    fs::path root_;
};

TEST_F(SessionBus, FoundByItsAddressItsSocketOrADbusLaunchToAsk) {
    make_file("runtime/bus", 0600);
    make_file("bin/dbus-launch", 0755);
    make_file("other/dbus-launch", 0644);  // not a program: nothing can run it
    const std::string runtime = at("runtime"), empty = at("empty"), bin = at("bin"), other = at("other");
    struct Case {
        const char* what;
        const char* address;
        std::string runtime_dir;
        std::string path;
        std::string launcher_dir;
        bool reachable;
    };
    const Case cases[] = {
        {"an address", "unix:path=/nowhere", empty, empty, empty, true},
        {"an address set empty is still the user's choice", "", empty, empty, empty, true},
        {"the user's bus socket", nullptr, runtime, empty, empty, true},
        {"dbus-launch in the middle of PATH", nullptr, empty, empty + ":" + bin + ":" + other, empty, true},
        {"dbus-launch where the library keeps it", nullptr, empty, empty, bin, true},
        {"a dbus-launch that is no program", nullptr, empty, other, other, false},
        {"nothing at all", nullptr, empty, empty + ":" + other, empty, false},
        {"no runtime folder, no PATH", nullptr, "", "", empty, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session_bus_reachable(c.address, c.runtime_dir.empty() ? nullptr : c.runtime_dir.c_str(),
                                        c.path.empty() ? nullptr : c.path.c_str(), c.launcher_dir.c_str()),
                  c.reachable)
            << c.what;
    }
}

// Restores one environment variable when it ends.
class KeptVariable {
public:
    explicit KeptVariable(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) value_ = v;
    }
    ~KeptVariable() {
        if (value_) setenv(name_, value_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> value_;
};

TEST_F(SessionBus, OnlyABusThatCannotBeFoundIsNamedDisabled) {
    const KeptVariable address("DBUS_SESSION_BUS_ADDRESS"), runtime("XDG_RUNTIME_DIR"), path("PATH");
    setenv("XDG_RUNTIME_DIR", at("runtime").c_str(), 1);
    setenv("PATH", at("empty").c_str(), 1);

    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
    skip_unreachable_session_bus();
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/user/1000/bus");

    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    make_file("runtime/bus", 0600);
    skip_unreachable_session_bus();
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);

    fs::remove(at("runtime/bus"));
    skip_unreachable_session_bus();
    if (access("/usr/bin/dbus-launch", X_OK) == 0) {
        EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "dbus-launch can find or start one";
    } else {
        EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
    }
}

}  // namespace
}  // namespace chronomap::platform
