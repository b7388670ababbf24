#ifndef MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDERFAULTS_H
#define MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDERFAULTS_H

// For tests only: makes the provider hand over no rows where the database
// holds some, as a misbehaving ADO can. The statement still runs (its table
// is opened and scanned, and the run counted, Counters.h); only its rows are
// dropped before anything reads them. The library never sets it.
//
// One setting for the whole process, read by every statement run and rerun;
// thread-safe. Schema rowsets (Connection.OpenSchema) are never affected.
namespace jetprovider {

enum class ProviderFault {
  kNone,         // every statement answers truly
  kNoTableRows,  // a SELECT of a table's rows hands over none; SELECT COUNT(*) answers truly
  kNoRowsAtAll,  // every statement hands over none, SELECT COUNT(*) included
};

ProviderFault CurrentProviderFault();
// Makes `fault` the setting and returns the one it replaces.
ProviderFault SetProviderFault(ProviderFault fault);

// Sets a fault for its own lifetime and restores the setting it found.
class ScopedProviderFault {
 public:
  explicit ScopedProviderFault(ProviderFault fault) : m_previous(SetProviderFault(fault)) {}
  ~ScopedProviderFault() { SetProviderFault(m_previous); }
  ScopedProviderFault(const ScopedProviderFault&) = delete;
  ScopedProviderFault& operator=(const ScopedProviderFault&) = delete;

 private:
  ProviderFault m_previous;
};

}  // namespace jetprovider

#endif  // MAILMIGRATE_PLATFORM_JETPROVIDER_PROVIDERFAULTS_H
