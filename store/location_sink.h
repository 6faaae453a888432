// What the files need of the location list, and nothing more.
#pragma once

#include <vector>

#include "zone/location.h"

namespace chronomap {

class LocationSink {
public:
    virtual ~LocationSink() = default;
    // Takes ownership of a record from allocate_record(); returns its index.
    virtual int add(Location* record) = 0;
    virtual int count() const = 0;
    virtual const Location* at(int index) const = 0;
    // Hands over many records at once (loading); the result is as if each were
    // added in turn. The default does exactly that.
    virtual void add_all(std::vector<Location*>& records) {
        for (Location* r : records) add(r);
        records.clear();
    }
};

}  // namespace chronomap
