// GetModuleFileNameA and the loader stand-in (module_loader.cpp), through a
// small shared library built with it (LoaderProbeLibrary.cpp).
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/kernel.h"
#include "tests/common/TempFolder.h"

namespace {

const char kAnchor = 0;
HMODULE ThisProgram() { return const_cast<char*>(&kAnchor); }

// Compares device and inode instead of spelling, so a relative path, a link and an absolute path
// to one file all match. If either file cannot be examined the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Gives an empty string when the call fails and also when the name was cut, since a length equal
// to the buffer size means that it did not fit. The length returned does not count the NUL.
std::string ModuleFileName(HMODULE module) {
  char name[4096];
  const DWORD length = GetModuleFileNameA(module, name, sizeof name);
  if (length == 0 || length >= sizeof name) return std::string();
  EXPECT_EQ(std::strlen(name), length);
  return std::string(name, length);
}

TEST(ModuleFileName, NamesTheProgramByAnAddressInsideIt) {
  // A null handle stands for the program itself, so both handles must lead to the same file.
  for (HMODULE module : {ThisProgram(), static_cast<HMODULE>(nullptr)}) {
    const std::string name = ModuleFileName(module);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.front(), '/');
    EXPECT_TRUE(SameFile(name, "/proc/self/exe")) << name;
  }
}

TEST(ModuleFileName, CutsTheNameToTheBuffer) {
  const std::string full = ModuleFileName(ThisProgram());
  ASSERT_GT(full.size(), 4u);
  // The buffer is one byte larger than the size passed. With size 4 the call stores three
  // characters and a NUL, so "/usr/bin/x" would become "/us", and returns 4, the size itself, as
  // the sign of a cut name.
  char small[5] = "####";
  EXPECT_EQ(GetModuleFileNameA(ThisProgram(), small, 4), 4u);
  EXPECT_EQ(std::string(small), full.substr(0, 3));
  char exact[4096];
  // One short of what is needed: the last character has to give way to the NUL, and the returned
  // length equals the size although the name itself is that long.
  const DWORD room = static_cast<DWORD>(full.size());  // no room for the NUL
  EXPECT_EQ(GetModuleFileNameA(ThisProgram(), exact, room), room);
  EXPECT_EQ(std::string(exact), full.substr(0, full.size() - 1));
  EXPECT_EQ(GetModuleFileNameA(ThisProgram(), exact, 0), 0u);
  EXPECT_EQ(GetModuleFileNameA(ThisProgram(), nullptr, 10), 0u);
}

TEST(ModuleFileName, FailsForAnAddressOutsideEveryModule) {
  // Memory from the heap belongs to no loaded module, so no name can be found for its address.
  const auto heap = std::make_unique<int>(0);
  char name[256];
  EXPECT_EQ(GetModuleFileNameA(heap.get(), name, sizeof name), 0u);
}

// The UTF-16 name is the UTF-8 name converted, cut as Windows cuts it.
TEST(ModuleFileName, WideIsTheNameInUtf16AndCutToTheBuffer) {
  const std::string narrow = ModuleFileName(ThisProgram());
  ASSERT_FALSE(narrow.empty());
  // Widening the name character by character, as done below, gives correct UTF-16 only for ASCII.
  ASSERT_TRUE(std::all_of(narrow.begin(), narrow.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  const std::u16string full(narrow.begin(), narrow.end());
  WCHAR name[4096];
  ASSERT_EQ(GetModuleFileNameW(ThisProgram(), name, 4096), full.size());
  EXPECT_EQ(std::u16string(name), full);
  const DWORD room = static_cast<DWORD>(full.size());  // no room for the NUL
  // Makes sure that the error code checked next was set by the cut itself.
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(ThisProgram(), name, room), room);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(name), full.substr(0, full.size() - 1));
  EXPECT_EQ(GetModuleFileNameW(ThisProgram(), name, 0), 0u);
  EXPECT_EQ(GetModuleFileNameW(ThisProgram(), nullptr, 10), 0u);
}

// A copy of the probe library below a folder named in UTF-8 reports that
// name in UTF-16; below a folder whose name is no UTF-8 it has no UTF-16
// name at all.
TEST(ModuleFileName, WideNameOfALibraryBelowANonAsciiFolder) {
  const TempFolder root;
  struct Case {
    std::string folder;
    std::u16string wideFolder;  // empty: no UTF-16 name
  };
  const Case cases[] = {
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA \xE7\x94\xA8\xE6\x88\xB7",
       u"\u0141\u00F3d\u017A \u7528\u6237"},
      {"caf\xE9", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::filesystem::path folder = root.Path() / c.folder;
    std::filesystem::create_directories(folder);
    // A copy is a file of its own, so dlopen loads it as a separate module with its own path even
    // if the library is already loaded from elsewhere.
    const std::filesystem::path copy = folder / "probe.so";
    std::filesystem::copy_file(LOADER_PROBE_PATH, copy);
    void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();  // NOLINT(concurrency-mt-unsafe): one thread loads
    using ModuleQuery = HINSTANCE (*)();
    auto attachedModule =
        reinterpret_cast<ModuleQuery>(dlsym(library, "LoaderProbeAttachedModule"));
    ASSERT_NE(attachedModule, nullptr);
    WCHAR name[4096];
    SetLastError(0);
    // The handle is the one the library's DllMain received, so the lookup must lead to this copy
    // and not to the test program.
    const DWORD length = GetModuleFileNameW(attachedModule(), name, 4096);
    // In the second folder name the byte E9 announces a three-byte UTF-8 character, but the "/"
    // that follows cannot continue it. The conversion has to fail as a whole instead of returning
    // a damaged name.
    if (c.wideFolder.empty()) {
      EXPECT_EQ(length, 0u);
      EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    } else {
      const std::string base = root.Path().string();
      EXPECT_EQ(std::u16string(name, length),
                std::u16string(base.begin(), base.end()) + u"/" + c.wideFolder + u"/probe.so");
    }
    dlclose(library);
  }
}

// The library takes a plain function pointer with no context argument, so what the hook receives
// has to go into a global.
HINSTANCE g_detachedModule = nullptr;
void RecordDetach(HINSTANCE module) { g_detachedModule = module; }

// Restores the working folder when the test ends.
class WorkingFolderGuard {
 public:
  // If the folder cannot be found out, m_saved stays false and the destructor changes nothing.
  WorkingFolderGuard() { m_saved = getcwd(m_folder, sizeof m_folder) != nullptr; }
  ~WorkingFolderGuard() {
    if (m_saved && chdir(m_folder) != 0) ADD_FAILURE() << "cannot return to " << m_folder;
  }

 private:
  char m_folder[4096];
  bool m_saved;
};

// The probe library, loaded by a relative name from its own folder; the
// working folder is moved away afterwards, so that name leads nowhere.
void* LoadProbeRelatively() {
  const std::string path = LOADER_PROBE_PATH;
  // Splits the path at its last slash: "/build/lib/probe.so" gives the folder "/build/lib" and the
  // name "./probe.so". The "./" is needed because dlopen searches the library path for a name
  // without a slash.
  const size_t separator = path.rfind('/');
  if (chdir(path.substr(0, separator).c_str()) != 0) return nullptr;
  void* library = dlopen(("./" + path.substr(separator + 1)).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (chdir("/") != 0) return nullptr;
  return library;
}

TEST(ModuleLoader, AttachesWithAnAddressInsideTheLibraryAndDetachesOnUnload) {
  // Has to come before the load, which leaves "/" as the working folder.
  const WorkingFolderGuard guard;
  void* library = LoadProbeRelatively();
  ASSERT_NE(library, nullptr) << dlerror();  // NOLINT(concurrency-mt-unsafe): one thread loads
  using ModuleQuery = HINSTANCE (*)();
  using CountQuery = int (*)();
  using DetachHook = void (*)(void (*)(HINSTANCE));
  auto attachedModule = reinterpret_cast<ModuleQuery>(dlsym(library, "LoaderProbeAttachedModule"));
  auto attachCalls = reinterpret_cast<CountQuery>(dlsym(library, "LoaderProbeAttachCalls"));
  auto onDetach = reinterpret_cast<DetachHook>(dlsym(library, "LoaderProbeOnDetach"));
  ASSERT_TRUE(attachedModule && attachCalls && onDetach);

  const HINSTANCE module = attachedModule();
  EXPECT_EQ(attachCalls(), 1);
  const std::string name = ModuleFileName(module);
  ASSERT_FALSE(name.empty());
  // The library was loaded as "./..." and the working folder has changed since, so an absolute
  // name that leads to the right file shows that the relative one was not simply passed on.
  EXPECT_EQ(name.front(), '/') << name;
  EXPECT_TRUE(SameFile(name, LOADER_PROBE_PATH)) << name;

  // The hook must be set before dlclose, since the library calls it while being unloaded. After
  // dlclose none of the three functions looked up above may be called, and the module handle is
  // good only for comparing.
  onDetach(&RecordDetach);
  g_detachedModule = nullptr;
  ASSERT_EQ(dlclose(library), 0);
  EXPECT_EQ(g_detachedModule, module);
}

}  // namespace
