/*
 * One atomic, made on first use, holds the process-wide fault; setting it is an exchange, so no
 * concurrent change gets lost between.
 */
#include "platform/jetprovider/ProviderFaults.h"

#include <atomic>

namespace jetprovider {

namespace {

std::atomic<ProviderFault>& TheFault() {
  static std::atomic<ProviderFault> fault{ProviderFault::kNone};
  return fault;
}

}  // namespace

ProviderFault CurrentProviderFault() { return TheFault().load(); }

ProviderFault SetProviderFault(ProviderFault fault) { return TheFault().exchange(fault); }

}  // namespace jetprovider
