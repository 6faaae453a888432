#include "tests/faults/heap_seam.h"

#include <cstdlib>
#include <new>

namespace chronomap::testing::heap {

namespace {
bool armed = false;
bool sticky = false;
long counted = 0;
long failing = 0;

bool next_fails() {
    if (!armed) return false;
    ++counted;
    return failing > 0 && (counted == failing || (sticky && counted > failing));
}

void* allocate(std::size_t size) {
    if (next_fails()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

void arm(long k, bool from_then_on) {
    counted = 0;
    failing = k;
    sticky = from_then_on;
    armed = true;
}

long disarm() {
    armed = false;
    failing = 0;
    return counted;
}

}  // namespace chronomap::testing::heap

using chronomap::testing::heap::allocate;

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
