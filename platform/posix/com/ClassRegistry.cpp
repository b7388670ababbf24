/*
 * Keeps a process-wide table of COM classes and creates objects from it. RegisterComClass and
 * RevokeComClass edit the table, CLSIDFromProgID turns a name into a class id, and
 * CoCreateInstance turns that id into an object through the registered factory. One mutex guards
 * every access to the table.
 */
#include "platform/posix/com/ClassRegistry.h"

#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/com/ObjectCreation.h"

namespace com {
namespace {

struct RegisteredClass {
  std::u16string prog_id;
  CLSID clsid;
  ClassFactory factory;
};

struct Registry {
  std::mutex lock;
  std::vector<RegisteredClass> classes;
};

// Built on first use, so a class can be registered during static initialisation, whatever the
// order of the source files.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Folds A to Z alone; other letters must match exactly.
char16_t FoldAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool SameProgId(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

HRESULT RegisterComClass(LPCOLESTR progId, REFCLSID clsid, ClassFactory factory) {
  if (progId == nullptr || *progId == 0 || factory == nullptr) return E_INVALIDARG;
  Registry& registry = TheRegistry();
  try {
    RegisteredClass entry{progId, clsid, factory};
    const std::lock_guard<std::mutex> hold(registry.lock);
    std::vector<RegisteredClass>& classes = registry.classes;
    for (auto it = classes.begin(); it != classes.end();) {
      // Either key matching is enough, so one call can remove two entries: with (P, 1) and (Q, 2)
      // present, registering (P, 2) drops both. This keeps each name and each class id unique in
      // the table.
      const bool replaced = it->clsid == clsid || SameProgId(it->prog_id, entry.prog_id);
      it = replaced ? classes.erase(it) : it + 1;
    }
    classes.push_back(std::move(entry));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT RevokeComClass(REFCLSID clsid) {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> hold(registry.lock);
  std::vector<RegisteredClass>& classes = registry.classes;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    // Ids are unique, so the first match is the only one.
    if (it->clsid == clsid) {
      classes.erase(it);
      return S_OK;
    }
  }
  return S_FALSE;
}

}  // namespace com

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
  const std::u16string_view name(progId);
  com::Registry& registry = com::TheRegistry();
  const std::lock_guard<std::mutex> hold(registry.lock);
  for (const com::RegisteredClass& entry : registry.classes) {
    if (com::SameProgId(name, entry.prog_id)) {
      *clsid = entry.clsid;
      return S_OK;
    }
  }
  // The output is left untouched when no name matches.
  return CO_E_CLASSSTRING;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  com::ClassFactory factory = nullptr;
  {
    com::Registry& registry = com::TheRegistry();
    const std::lock_guard<std::mutex> hold(registry.lock);
    for (const com::RegisteredClass& entry : registry.classes) {
      if (entry.clsid == clsid) factory = entry.factory;
    }
  }
  // An unknown class and a context without the in-process flag give the same error, and both are
  // reported ahead of an aggregation request.
  if (factory == nullptr || (context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  // The factory runs outside the lock: it may create further objects.
  return factory(context, iid, object);
}
