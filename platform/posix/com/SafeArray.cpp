// SAFEARRAY vectors of one-byte elements: the descriptor and the elements
// share one allocation, the elements right after the descriptor.
#include <cstdlib>
#include <cstring>

#include "platform/posix/com/SafeArray.h"

namespace {

// Depends on the block made by SafeArrayCreateVector. The address is an offset from the
// descriptor, so it is not null even with no elements.
unsigned char* ElementsOf(SAFEARRAY* array) {
  return reinterpret_cast<unsigned char*>(array) + sizeof(SAFEARRAY);
}

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count) {
  if (type != VT_UI1 && type != VT_I1) return nullptr;
  // calloc supplies the zeroed elements. A count of 0 still allocates the descriptor, so an empty
  // vector is a real array and not null.
  void* block = std::calloc(1, sizeof(SAFEARRAY) + static_cast<size_t>(count));
  if (block == nullptr) return nullptr;
  SAFEARRAY* array = static_cast<SAFEARRAY*>(block);
  array->cDims = 1;
  array->fFeatures = 0;
  array->cbElements = 1;
  array->cLocks = 0;
  array->pvData = ElementsOf(array);
  array->rgsabound[0].cElements = count;
  array->rgsabound[0].lLbound = lowerBound;
  return array;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (array == nullptr || data == nullptr) return E_INVALIDARG;
  // One more lock would wrap the count to 0, and SafeArrayDestroy would then free an array still
  // in use.
  if (array->cLocks == 0xFFFFFFFFu) return E_UNEXPECTED;
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (array == nullptr) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) return S_OK;
  // A lock means a caller may still hold a pointer into the block, so it must not be freed yet.
  if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  // This frees the elements too, as pvData points into the same block and must not be freed by
  // itself.
  std::free(array);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
  if (copy == nullptr) return E_INVALIDARG;
  *copy = nullptr;
  if (array == nullptr) return S_OK;
  // The copy below moves `count` bytes, which is the whole content only for one dimension of
  // one-byte elements.
  if (array->cDims != 1 || array->cbElements != 1) return E_INVALIDARG;
  const ULONG count = array->rgsabound[0].cElements;
  // The descriptor does not record VT_UI1 or VT_I1, so either type can be copied as VT_UI1. The
  // copy starts unlocked, whatever the lock count of the source.
  SAFEARRAY* result = SafeArrayCreateVector(VT_UI1, array->rgsabound[0].lLbound, count);
  if (result == nullptr) return E_OUTOFMEMORY;
  if (count != 0) std::memcpy(result->pvData, array->pvData, count);
  *copy = result;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dimension != 1) return DISP_E_BADINDEX;
  *bound = array->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dimension != 1) return DISP_E_BADINDEX;
  // Summed in 64 bits because the result may pass the LONG range: bound 0 with 5 elements gives 4,
  // while bound 2147483647 with 2 elements gives 2147483648 and DISP_E_OVERFLOW.
  const int64_t upper = static_cast<int64_t>(array->rgsabound[0].lLbound) +
                        static_cast<int64_t>(array->rgsabound[0].cElements) - 1;
  if (upper > INT32_MAX) return DISP_E_OVERFLOW;
  *bound = static_cast<LONG>(upper);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array == nullptr ? 0 : array->cbElements; }
