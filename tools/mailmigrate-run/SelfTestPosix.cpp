/*
 * Serves the self-test's file, folder and service lookups with plain POSIX calls. Nothing is
 * remembered between calls; a failure comes back as false or an empty string, with errno put into
 * words where the caller passes `error`. MakeTemporaryFolder supplies the root that later paths
 * are appended to, and RemoveTree takes that same path, trailing separator included, to clear it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/mailmigrate-run/SelfTestPlatform.h"

namespace selftest {

const char kSeparator = '/';

namespace {

std::string ErrorText(int reason) {
  // The self-test runs on the program's one thread.
  return std::strerror(reason);  // NOLINT(concurrency-mt-unsafe)
}

}  // namespace

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink neither terminates the text nor reports truncation, so a result that fills the buffer
  // counts as cut off.
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return std::string();
  const std::string path(buffer.data(), static_cast<size_t>(length));
  // "/opt/tool/run" gives "/opt/tool/".
  return path.substr(0, path.rfind('/') + 1);
}

std::string MakeTemporaryFolder(std::string& error) {
  // The one thread of the self-test reads the environment.
  const char* base = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe)
  // An empty TMPDIR counts as unset, which also keeps back() below off an empty string.
  std::string pattern = base != nullptr && *base != '\0' ? base : "/tmp";
  if (pattern.back() != '/') pattern += '/';
  pattern += "mailmigrate-self-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it gets a writable, terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    error = "cannot make a temporary folder " + pattern + ": " + ErrorText(errno);
    return std::string();
  }
  return std::string(name.data()) + '/';
}

bool MakeFolder(const std::string& path) {
  struct stat status;
  return mkdir(path.c_str(), 0777) == 0 ||
         (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
}

bool FileExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool CopyWholeFile(const std::string& from, const std::string& to, std::string& error) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = "cannot read " + from + ": " + ErrorText(errno);
    return false;
  }
  // O_EXCL refuses an existing target, so the unlink at the end can only remove a file this call
  // made.
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    error = "cannot make " + to + ": " + ErrorText(errno);
    close(in);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool copied = true;
  for (;;) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0;
      if (!copied) error = "cannot read " + from + ": " + ErrorText(errno);
      break;
    }
    size_t done = 0;
    // write may take less than it was given: of 65536 bytes with 40000 taken, the next round sends
    // 25536 from offset 40000.
    while (copied && done < static_cast<size_t>(got)) {
      const ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got) - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        copied = false;
        error = "cannot write " + to + ": " + ErrorText(errno);
      } else {
        done += static_cast<size_t>(put);
      }
    }
    if (!copied) break;
  }
  close(in);
  // close can report a write error that came late; an earlier error keeps its own message.
  if (close(out) != 0 && copied) {
    copied = false;
    error = "cannot write " + to + ": " + ErrorText(errno);
  }
  if (!copied) unlink(to.c_str());
  return copied;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  char chunk[1 << 14];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  // fread gives 0 at the end and on an error alike; ferror tells them apart.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

bool RemoveTree(const std::string& path) {
  // With a trailing slash lstat would follow a symbolic link; without it the link itself is seen
  // and unlinked, its target untouched.
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat status;
  if (lstat(folder.c_str(), &status) != 0) return errno == ENOENT;
  if (!S_ISDIR(status.st_mode)) return unlink(folder.c_str()) == 0;
  bool removed = true;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return false;
  // Names are gathered first, so nothing is deleted during the listing and no descriptor stays
  // open through the recursion.
  std::vector<std::string> names;
  // The self-test runs on the program's one thread.
  while (const dirent* entry = readdir(listing)) {  // NOLINT(concurrency-mt-unsafe)
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  // The recursive call stands left of && so that the remaining entries are still removed after one
  // fails.
  for (const std::string& name : names) removed = RemoveTree(folder + '/' + name) && removed;
  return rmdir(folder.c_str()) == 0 && removed;
}

ServiceFound FindAdo() {
  ServiceFound found;
  found.found = true;
  found.version = "the stand-in ADO objects of mailmigrate " MAILMIGRATE_VERSION
                  " (platform/jetprovider), built into the library";
  return found;
}

ServiceFound FindJetProvider() {
  ServiceFound found;
  found.found = true;
  found.version = "the stand-in Jet reader of mailmigrate " MAILMIGRATE_VERSION
                  " (platform/jet, reads the file itself), built into the library";
  return found;
}

}  // namespace selftest
