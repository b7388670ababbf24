/*
 * Keeps one module handle in a file-local global for later callers.
 */
#include "migration/ModuleHandle.h"

namespace {
HMODULE g_moduleHandle = nullptr;
}  // namespace

void StoreModuleHandle(HMODULE module) { g_moduleHandle = module; }

HMODULE StoredModuleHandle() { return g_moduleHandle; }
