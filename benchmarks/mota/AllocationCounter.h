#ifndef BENCHMARKS_MOTA_ALLOCATIONCOUNTER_H
#define BENCHMARKS_MOTA_ALLOCATIONCOUNTER_H

#include <cstdint>

/// The number of heap allocations (operator new) the program has made so far.
uint64_t HeapAllocations();

#endif
