// The default Local record's seam: tests that need a fixed default (the old
// GMT-5 one, or a zone made from fixtures) put in a source of their own. The
// program itself never includes this.
#pragma once

#include <functional>

#include "zone/location.h"

namespace chronomap::tzdb {

using DefaultLocalSource = std::function<Location()>;

// An empty source gives the computer's zone again.
void set_default_local_source(DefaultLocalSource source);

}  // namespace chronomap::tzdb
