#ifndef MAILMIGRATE_SUPPORT_CRITICALSECTION_H
#define MAILMIGRATE_SUPPORT_CRITICALSECTION_H

#include "platform/kernel.h"

// A re-entrant lock over one platform critical section: the owning thread may
// Enter again without blocking and keeps the section until it has called
// Leave as often as Enter. Every Enter is matched by one Leave on the same
// thread; destroy the object only while no thread holds it.
//
// Each of the four operations writes a trace line at level 10 when it starts
// ("...|enter") and when it ends ("...|leave"), with the low 32 bits of the
// object's address.
//
// When the section cannot be allocated, the object holds none: Enter and
// Leave then do nothing (no exclusion), and the destructor frees nothing.
class CCriticalSection {
 public:
  CCriticalSection();
  virtual ~CCriticalSection();
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  // Blocks until the calling thread owns the section.
  void Enter();
  // Gives up one level of ownership.
  void Leave();

 private:
  CRITICAL_SECTION* m_section;
};

#endif  // MAILMIGRATE_SUPPORT_CRITICALSECTION_H
