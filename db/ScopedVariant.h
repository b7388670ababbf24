#ifndef MAILMIGRATE_DB_SCOPEDVARIANT_H
#define MAILMIGRATE_DB_SCOPEDVARIANT_H

#include "platform/com.h"

// A VARIANT initialised on construction and cleared on destruction.
class CScopedVariant {
 public:
  CScopedVariant() { VariantInit(&m_value); }
  ~CScopedVariant() { VariantClear(&m_value); }
  CScopedVariant(const CScopedVariant&) = delete;
  CScopedVariant& operator=(const CScopedVariant&) = delete;

  VARIANT* Get() { return &m_value; }
  // Releases the value now; the VARIANT is then VT_EMPTY on success.
  HRESULT Clear() { return VariantClear(&m_value); }

 private:
  VARIANT m_value;
};

#endif  // MAILMIGRATE_DB_SCOPEDVARIANT_H
