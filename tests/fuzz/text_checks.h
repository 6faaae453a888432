// What the fuzz targets of the dialog's text checks share: a record of the
// refusals shown, and the C locale the reference parsers read numbers in.
#pragma once

#include <locale.h>

#include <string>
#include <vector>

#include "ui/dialogs/validation.h"

namespace chronomap::fuzzing {

struct Shown {
    std::string text, caption;
};

struct Refusals {
    std::vector<Shown> shown;
    Refusal refuse() {
        return [this](const std::string& text, const char* caption) {
            shown.push_back({text, caption});
        };
    }
};

inline locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

}  // namespace chronomap::fuzzing
