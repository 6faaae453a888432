// What tests compare files with: a file's bytes and a record's bytes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "zone/location.h"

namespace chronomap::testing_support {

// Empty when the file cannot be read.
inline std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// All 76 bytes, those behind the name's NUL included.
inline std::string record_bytes(const Location& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

}  // namespace chronomap::testing_support
