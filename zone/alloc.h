// Every allocation of records goes through here, so tests can make the k-th
// fail (zone/alloc_testing.h). What it hands out frees itself.
#pragma once

#include <cstddef>
#include <memory>

#include "zone/location.h"

namespace chronomap {

struct RecordDeleter {
    void operator()(Location* record) const noexcept;
};
struct RecordBlockDeleter {
    void operator()(Location* block) const noexcept;
};

// One record from the seam.
using RecordPtr = std::unique_ptr<Location, RecordDeleter>;
// A block of records from the seam.
using RecordBlock = std::unique_ptr<Location[], RecordBlockDeleter>;

// A zero-filled record, or null when memory is exhausted (or a test says so).
[[nodiscard]] RecordPtr allocate_record();

// A zero-filled block of n records (n may be 0: a valid, empty block), or null.
[[nodiscard]] RecordBlock allocate_records(std::size_t n);

// Records for a file being loaded, in one block rather than one allocation
// each: allocating them is most of a long list's load. As if allocate_record
// were called for each, so a test failing the k-th gets k - 1 of them. lead
// bytes come just before the first record, so a file's header and records
// can be read into it in one go; they hold nothing until then, which spares
// touching the pages twice. A record taken frees itself like any other; the
// block goes with the last of them and the run.
//
// A run can also be made over bytes it does not own (a mapped file), laid
// out alike; what holds them goes with the last holder too.
class RecordRun {
public:
    // Holds the bytes of a run made over them; deleted with the run's last holder.
    class Storage {
    public:
        virtual ~Storage() = default;
    };

    // Invalid when the block could not be had. lead must keep the records aligned.
    [[nodiscard]] static RecordRun allocate(std::size_t n, std::size_t lead);
    // A run of the n records after lead bytes at bytes, which storage keeps
    // alive: the run's header is its only allocation, but the seam is asked
    // as by allocate(n, lead), so a test failing the k-th gets k - 1 records
    // here too. Invalid (storage deleted) when the header could not be had or
    // the records would not be aligned.
    [[nodiscard]] static RecordRun over(unsigned char* bytes, std::size_t n, std::size_t lead,
                                        std::unique_ptr<Storage> storage);

    RecordRun() = default;
    RecordRun(RecordRun&& other) noexcept : run_(other.run_) { other.run_ = nullptr; }
    RecordRun& operator=(RecordRun&& other) noexcept;
    RecordRun(const RecordRun&) = delete;
    RecordRun& operator=(const RecordRun&) = delete;
    ~RecordRun();

    [[nodiscard]] bool valid() const { return run_ != nullptr; }
    // The records there are: fewer than asked when a test fails one.
    [[nodiscard]] std::size_t size() const;
    // The lead bytes, then the records.
    [[nodiscard]] unsigned char* bytes() const;
    [[nodiscard]] Location& operator[](std::size_t i) const;
    // Record i as a record of its own; each is taken at most once.
    [[nodiscard]] RecordPtr take(std::size_t i);

    struct Run;

private:
    explicit RecordRun(Run* run) noexcept;  // links it among the live runs

    Run* run_ = nullptr;
};

}  // namespace chronomap
