// The location list as the files see it: read by saving and by reports,
// filled by loading, and nothing more.
#pragma once

#include <vector>

#include "zone/alloc.h"
#include "zone/location.h"

namespace chronomap {

class LocationRecords {
public:
    virtual ~LocationRecords() = default;
    [[nodiscard]] virtual int count() const = 0;
    [[nodiscard]] virtual const Location* at(int index) const = 0;
    // Takes the record; returns its index, or -1 when it could not be held
    // (the record is then freed).
    virtual int add(RecordPtr record) = 0;
    // Takes many records at once (loading); the result is as if each were
    // added in turn. The default does exactly that.
    virtual void add_all(std::vector<RecordPtr> records) {
        for (RecordPtr& record : records) add(std::move(record));
    }
};

}  // namespace chronomap
