// A locale whose decimal mark is a comma, made for the test with localedef in
// a folder of its own, so the test runs on a machine that has none installed.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace chronomap::testing_support {

// While it lives, LOCPATH names its folder, where setlocale finds kName.
class CommaLocale {
public:
    static constexpr const char* kName = "de_DE";

    CommaLocale() {
        if (const char* old = std::getenv("LOCPATH")) saved_locpath_ = old;
        char folder[] = "/tmp/chronomap-locale-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            why_ = "no temporary folder";
            return;
        }
        folder_ = folder;
        // One 8-bit charmap is enough for numbers and much quicker to build than UTF-8.
        const std::string command = "localedef -i de_DE -f ISO-8859-1 -c '" + folder_.string() +
                                    "/" + kName + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            why_ = "localedef could not build de_DE (package locales)";
            return;
        }
        ::setenv("LOCPATH", folder_.c_str(), 1);
        ok_ = true;
    }
    ~CommaLocale() {
        if (saved_locpath_) ::setenv("LOCPATH", saved_locpath_->c_str(), 1);
        else ::unsetenv("LOCPATH");
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] const std::string& why() const { return why_; }

private:
    std::filesystem::path folder_;
    std::optional<std::string> saved_locpath_;
    bool ok_ = false;
    std::string why_;
};

}  // namespace chronomap::testing_support
