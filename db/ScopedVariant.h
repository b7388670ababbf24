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
  // Hands the value over to the caller, who then owns what it holds; the
  // holder is left VT_EMPTY.
  VARIANT Detach() {
    const VARIANT value = m_value;
    VariantInit(&m_value);
    return value;
  }

 private:
  VARIANT m_value;
};

#endif  // MAILMIGRATE_DB_SCOPEDVARIANT_H
