// Hand-made data files in a fresh folder, and small record builders.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "store/files.h"
#include "store/write_testing.h"
#include "list/location_list.h"
#include "zone/alloc.h"
#include "zone/alloc_testing.h"
#include "zone/location.h"
#include "tests/support/locations_file.h"
#include "tests/support/places.h"
#include "tests/support/store_seams.h"

namespace chronomap {

inline void PrintTo(LoadStatus status, std::ostream* os) {
    constexpr const char* kNames[] = {"read_whole", "absent", "not_read_whole", "out_of_memory"};
    *os << kNames[static_cast<int>(status)];
}

}  // namespace chronomap

namespace chronomap::testing {

using testing_support::local_place;
using testing_support::locations_file;
using testing_support::place;

// A record of the allocation seam holding r.
inline RecordPtr owned(const Location& r) {
    RecordPtr record = allocate_record();
    if (record != nullptr) *record = r;
    return record;
}

inline std::string bytes_of(const void* p, std::size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

inline std::string name_of(const Location& r) { return std::string(r.name, name_length(r)); }

inline std::vector<std::string> names(const LocationList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(name_of(*list.at(i)));
    return out;
}

// Runs body in a forked child (which may drop its privileges or mount what it
// likes without touching this process) and gives its result, 0 to 125; -1
// when the child did not end normally.
inline int run_in_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/chronomap-store-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir = folder;
        path = dir + "/chronomp.dat";
        // Journals of saves in place go to a state folder of the test's own.
        char state_folder[] = "/tmp/chronomap-state-XXXXXX";
        ASSERT_NE(::mkdtemp(state_folder), nullptr);
        state = state_folder;
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        journals = state + "/chronomap";
        testing_support::count_allocations(seams);
        testing_support::count_file_steps(seams);
        live_before = alloc_testing::live();
    }
    void TearDown() override {
        list.clear();
        local.reset();
        EXPECT_EQ(alloc_testing::live(), live_before) << "records leaked";
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(state);
        ::unsetenv("XDG_STATE_HOME");
    }

    void write(const std::string& file, const std::string& bytes) const {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string read(const std::string& file) const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::vector<std::string> entries_of(const std::string& folder) {
        std::vector<std::string> out;
        std::error_code absent;
        for (const auto& e : std::filesystem::directory_iterator(folder, absent))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> folder_entries() const { return entries_of(dir); }
    LoadResult load() { return load_locations(list, settings, local, default_local, path.c_str()); }
    SaveResult save() { return save_locations(list, settings, local.get(), path.c_str()); }

    testing_support::Seams seams;
    std::string dir, path;
    std::string state, journals;  // XDG_STATE_HOME, and the journals' folder in it
    LocationList list;
    Settings settings;
    RecordPtr local;
    // What the loader is given for a file without a Local record.
    Location default_local = make_default_local();
    long live_before = 0;
};

}  // namespace chronomap::testing
