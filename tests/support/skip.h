// A test that needs a tool or a feature of the machine skips when it is
// missing, except under CI (CI=true), where that is a failure: CI never
// passes without the tests it could not run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace chronomap::testing_support {

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace chronomap::testing_support

// Returns from the test; why is streamed ("faketime is not installed").
#define CHRONOMAP_SKIP_MISSING(why)                                              \
    do {                                                                         \
        if (::chronomap::testing_support::under_ci())                            \
            GTEST_FAIL() << why << " (under CI every test must run)";            \
        else                                                                     \
            GTEST_SKIP() << why;                                                 \
    } while (false)
