// A shared library built with the loader stand-in: its DllMain records what
// the loader handed it.
#include "platform/kernel.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

HINSTANCE g_attachedModule = nullptr;
int g_attachCalls = 0;
void (*g_onDetach)(HINSTANCE module) = nullptr;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reserved != nullptr) return FALSE;
  if (reason == DLL_PROCESS_ATTACH) {
    g_attachedModule = module;
    ++g_attachCalls;
  } else if (reason == DLL_PROCESS_DETACH && g_onDetach != nullptr) {
    g_onDetach(module);
  }
  return TRUE;
}

PROBE_EXPORT HINSTANCE LoaderProbeAttachedModule() { return g_attachedModule; }
PROBE_EXPORT int LoaderProbeAttachCalls() { return g_attachCalls; }
PROBE_EXPORT void LoaderProbeOnDetach(void (*onDetach)(HINSTANCE module)) { g_onDetach = onDetach; }
