// What the fuzz targets share: a private scratch folder, whole-file reads and
// writes, and a check that stops the run with a message (libFuzzer then keeps
// the input that did it).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace chronomap::fuzzing {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition) \
    ((condition) ? (void)0 : ::chronomap::fuzzing::fail(#condition, __FILE__, __LINE__))

// One folder per process, removed at exit; in memory when /dev/shm is there,
// since every input is written and read back as a file.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        path = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm")
                                                : std::filesystem::temp_directory_path().string()) +
               "/chronomap-fuzz-XXXXXX";
        if (::mkdtemp(path.data()) == nullptr) fail("mkdtemp", __FILE__, __LINE__);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline const std::string& scratch_dir() {
    static const ScratchDir dir;
    return dir.path;
}

inline std::string scratch_file(const char* name) { return scratch_dir() + "/" + name; }

inline void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace chronomap::fuzzing
