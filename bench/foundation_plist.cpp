// Binary and XML property lists of 20,000 five-entry dictionaries, read and
// written by NSPropertyListSerialization, against libplist doing the same
// from and to the same bytes (building and walking its own nodes).
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdlib>

#include "platform/foundation/ns_property_list.h"

namespace {

// Compares NSPropertyListSerialization with libplist on one shared sample tree, in binary and XML.
// Both readers parse bytes that our serializer produced, so their input is identical. The writers
// start from a tree already in memory: ours from the sample itself, libplist's from nodes it
// parsed beforehand. Read runs also report bytes per second, while write runs report time only.
NSAny sample() {
  NSAnyArray items;
  for (int i = 0; i < 20000; ++i) {
    // The values vary with i, so the entries are not all alike: item 5 gets "Layer 5", opacity
    // 0.25 + 1 * 0.25 = 0.5 and visible true, while item 6 is not visible because 6 % 3 is 0.
    items.push_back(NSAny::dictionary({{"name", "Layer " + std::to_string(i)},
                                       {"opacity", 0.25 + (i % 4) * 0.25},
                                       {"visible", i % 3 != 0},
                                       {"index", i},
                                       {"modified", NSAny::date(700000000.0 + i)}}));
  }
  return NSAny::arrayWithItems(std::move(items));
}

// Built once on first use, so every benchmark works on the same tree.
const NSAny& shared_sample() {
  static const NSAny v = sample();
  return v;
}

NSBytes bytes_of(NSPropertyListFormat format) {
  return NSPropertyListSerialization::dataWithPropertyList(shared_sample(), format).bytes();
}

void read_ours(benchmark::State& state, NSPropertyListFormat format) {
  const NSBytes bytes = bytes_of(format);
  for (auto _ : state) benchmark::DoNotOptimize(NSPropertyListSerialization::propertyListWithBytes(bytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void read_libplist(benchmark::State& state, NSPropertyListFormat format) {
  const NSBytes bytes = bytes_of(format);
  // A view into bytes, which must outlive the loop; libplist takes the length as 32 bits.
  const char* text = reinterpret_cast<const char*>(bytes.data());
  for (auto _ : state) {
    plist_t root = nullptr;
    if (format == NSPropertyListBinaryFormat_v1_0) {
      plist_from_bin(text, uint32_t(bytes.size()), &root);
    } else {
      plist_from_xml(text, uint32_t(bytes.size()), &root);
    }
    benchmark::DoNotOptimize(root);
    // Each pass parses a new tree, so it is freed inside the loop and its teardown is part of the
    // time, as is the destruction of the temporary result in read_ours.
    plist_free(root);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void write_ours(benchmark::State& state, NSPropertyListFormat format) {
  for (auto _ : state) benchmark::DoNotOptimize(NSPropertyListSerialization::dataWithPropertyList(shared_sample(), format));
}

void write_libplist(benchmark::State& state, NSPropertyListFormat format) {
  // Always binary, whatever format is being measured: these bytes only serve to build libplist's
  // nodes before the clock starts.
  const NSBytes bytes = bytes_of(NSPropertyListBinaryFormat_v1_0);
  plist_t root = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), &root);
  for (auto _ : state) {
    char* out = nullptr;
    uint32_t length = 0;
    if (format == NSPropertyListBinaryFormat_v1_0) {
      plist_to_bin(root, &out, &length);
    } else {
      plist_to_xml(root, &out, &length);
    }
    benchmark::DoNotOptimize(out);
    // Each pass gets a newly allocated buffer from libplist, which the caller must release.
    std::free(out);
  }
  plist_free(root);
}

// Each pair runs ours and then libplist on the same format, so neighbouring results compare
// directly.
BENCHMARK_CAPTURE(read_ours, binary, NSPropertyListBinaryFormat_v1_0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_libplist, binary, NSPropertyListBinaryFormat_v1_0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_ours, xml, NSPropertyListXMLFormat_v1_0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_libplist, xml, NSPropertyListXMLFormat_v1_0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_ours, binary, NSPropertyListBinaryFormat_v1_0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_libplist, binary, NSPropertyListBinaryFormat_v1_0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_ours, xml, NSPropertyListXMLFormat_v1_0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_libplist, xml, NSPropertyListXMLFormat_v1_0)->Unit(benchmark::kMillisecond);

}  // namespace
