// The loader's part for a shared library that defines DllMain: compiled into
// that library, it calls DllMain with DLL_PROCESS_ATTACH when the library is
// loaded and with DLL_PROCESS_DETACH when it is unloaded (or the process ends).
// The module handle passed is an address inside the library. DllMain's result
// is not examined: a library being loaded cannot refuse here.
#include "platform/posix/kernel/KernelPosix.h"

namespace {

const char kModuleAnchor = 0;

HINSTANCE ThisModule() { return const_cast<char*>(&kModuleAnchor); }

__attribute__((constructor)) void AttachModule() {
  DllMain(ThisModule(), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void DetachModule() {
  DllMain(ThisModule(), DLL_PROCESS_DETACH, nullptr);
}

}  // namespace
