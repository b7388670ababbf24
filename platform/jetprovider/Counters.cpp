/*
 * Keeps process-wide tallies of executed statements behind one mutex. CountRun adds to them,
 * ResetRunCounts clears them, and the remaining functions read them, each holding the lock for its
 * whole body so that a reader sees no half-made update.
 */
#include "platform/jetprovider/Counters.h"

#include <map>
#include <mutex>

namespace jetprovider {

namespace {

struct Counts {
  std::mutex lock;
  // std::less<> lets find take a u16string_view directly, without building a string for the
  // lookup.
  std::map<std::u16string, uint64_t, std::less<>> runs;
  uint64_t scans = 0;
};

// The local static is constructed on first use, so counting works even during another file's
// static initialization.
Counts& TheCounts() {
  static Counts counts;
  return counts;
}

}  // namespace

void ResetRunCounts() {
  Counts& counts = TheCounts();
  std::lock_guard<std::mutex> lock(counts.lock);
  counts.runs.clear();
  counts.scans = 0;
}

uint64_t StatementRuns(std::u16string_view text) {
  Counts& counts = TheCounts();
  std::lock_guard<std::mutex> lock(counts.lock);
  const auto found = counts.runs.find(text);
  return found == counts.runs.end() ? 0 : found->second;
}

uint64_t MostRunsOfOneStatement() {
  Counts& counts = TheCounts();
  std::lock_guard<std::mutex> lock(counts.lock);
  uint64_t most = 0;
  for (const auto& entry : counts.runs) {
    if (entry.second > most) most = entry.second;
  }
  return most;
}

uint64_t TableScans() {
  Counts& counts = TheCounts();
  std::lock_guard<std::mutex> lock(counts.lock);
  return counts.scans;
}

void CountRun(std::u16string_view text, bool scansTable) {
  Counts& counts = TheCounts();
  std::lock_guard<std::mutex> lock(counts.lock);
  auto found = counts.runs.find(text);
  // Only a text's first run copies it into the map.
  if (found == counts.runs.end()) found = counts.runs.emplace(std::u16string(text), 0).first;
  ++found->second;
  if (scansTable) ++counts.scans;
}

}  // namespace jetprovider
