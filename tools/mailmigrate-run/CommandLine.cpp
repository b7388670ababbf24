/*
 * Holds the help text and reads the arguments into a CommandLine. Reading has two stages: a loop
 * takes the options from the left and rejects unknown, repeated or valueless ones, then the checks
 * after it decide whether the options and the words left over fit one of the allowed forms. Asking
 * for help or the version returns from inside the loop and skips that second stage. After a
 * failure the result may be partly filled, so only the error text is of use.
 */
#include "tools/mailmigrate-run/CommandLine.h"

#include <cstring>

#include "tools/CommandLineNumber.h"

// The header's extern declaration gives this constant external linkage; without that include a
// const array would be private to this file. The job limit and the exit statuses are written out
// here, so a change to kMaxJobs or ExitStatus has to be made in this text too.
const char kUsage[] =
    "usage: mailmigrate-run [OPTIONS] [--] ACCOUNT\n"
    "       mailmigrate-run [OPTIONS] --all\n"
    "       mailmigrate-run [OPTIONS] --set-aside [--] ACCOUNT\n"
    "       mailmigrate-run --self-test [--keep]\n"
    "\n"
    "Moves the messages of mail accounts from mail.003 into mail.004 with the\n"
    "mailmigrate library installed beside the program, and tells for each account\n"
    "whether it finished and, when not, why and whether a rerun can finish it.\n"
    "\n"
    "options:\n"
    "  --root DIR       the accounts are the folders of DIR/mail/ (default: the\n"
    "                   folder of the installed library)\n"
    "  --all            every account folder below mail/ that holds a mail.003\n"
    "  -j, --jobs N     migrate N accounts at once (1 to 64, default 1)\n"
    "  --json           one JSON object per line (UTF-8), then a summary object\n"
    "  --check          tell what a run would do (messages listed, already in\n"
    "                   mail.004, to be written, unreadable rows, whether mail.003\n"
    "                   would go) without writing anything\n"
    "  --set-aside      migrate ACCOUNT; when only damaged or unreadable rows keep\n"
    "                   it from finishing and every readable message is in\n"
    "                   mail.004, move mail.003 aside instead of keeping it\n"
    "  -v, --verbose    list the unreadable rows under their account\n"
    "  --self-test      migrate a generated legacy store of every shape in a\n"
    "                   temporary folder with a copy of the installed library and\n"
    "                   check every message and column; one line per check (ok or\n"
    "                   FAILED), the ADO and Jet provider versions found, then a\n"
    "                   verdict; exit status 0 when all passed, 4 when one failed\n"
    "  --keep           with --self-test: keep the temporary folder (removed by\n"
    "                   default, passed or failed)\n"
    "  -h, --help       print this help and exit\n"
    "  -V, --version    print the version and exit\n"
    "\n"
    "Each account's line is printed as soon as the account is done:\n"
    "  ACCOUNT  N written  finished|kept  REASON  done|rerun|needs a person  S s  DETAIL\n"
    "then a summary line. On a terminal a progress line is shown on stderr.\n"
    "SIGINT or SIGTERM (Ctrl-C, Ctrl-Break) starts no further account; the running\n"
    "ones finish, the rest are reported as not-run. A second one ends the program.\n"
    "\n"
    "exit status:\n"
    "  0  every account finished\n"
    "  1  the program could not run (library not found or not loadable, bad root)\n"
    "  2  bad command line\n"
    "  3  some account is not finished, a rerun can finish it, none needs a person\n"
    "  4  some account needs a person before it can finish\n";

namespace {

// The value of an option that takes one: "--opt=value", "-jVALUE" or the
// next argument. Null when there is none.
const char* OptionValue(const char* joined, int argc, const char* const* argv, int& index) {
  // A joined value wins even when it is empty, so "--root=" does not take the following word.
  // Otherwise the next word is consumed whatever it looks like: in "--root --json" the folder is
  // "--json".
  if (joined != nullptr) return joined;
  if (index < argc) return argv[index++];
  return nullptr;
}

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& error) {
  line = CommandLine();
  // These two flags record that the option was given, which the fields cannot show: "-j 1" leaves
  // jobs at its default, yet a second -j must still be refused.
  bool hasJobs = false;
  bool hasMode = false;
  int index = 1;
  // The first word that is not an option ends the loop, so options after the account are not read:
  // "NAME --json" leaves two words and is refused below. A lone "-" counts as an account.
  while (index < argc && argv[index][0] == '-' && argv[index][1] != '\0') {
    const std::string word = argv[index++];
    // The index has already moved past "--", so the next word is the account even when it starts
    // with '-'.
    if (word == "--") break;
    std::string name = word;
    const char* joined = nullptr;
    if (word.compare(0, 2, "--") == 0) {
      // Only the first '=' splits the word, so a value may contain others: "--root=a=b" gives the
      // name "--root" and the value "a=b". The index has already advanced, hence argv[index - 1].
      const size_t equals = word.find('=');
      if (equals != std::string::npos) {
        name = word.substr(0, equals);
        joined = argv[index - 1] + equals + 1;
      }
    } else if (word.size() > 2) {
      // Whatever follows the letter is taken as its value, so short options cannot be bundled:
      // "-vV" is read as -v with the value "V" and refused below.
      name = word.substr(0, 2);  // a short option with its value joined: -j4
      joined = argv[index - 1] + 2;
    }
    const bool takesValue = name == "--root" || name == "--jobs" || name == "-j";
    // Tested before any option is acted on, so "--help=x" is an error and does not print the help.
    if (joined != nullptr && !takesValue) {
      error = "option '" + name + "' takes no value";
      return false;
    }
    if (name == "--help" || name == "-h") {
      line.help = true;
      return true;
    }
    if (name == "--version" || name == "-V") {
      line.version = true;
      return true;
    }
    // Each branch also requires that its option was not given before. A repeated one therefore
    // matches no branch and drops to the last else, which reports it.
    if (name == "--self-test" && !line.selfTest) {
      line.selfTest = true;
    } else if (name == "--keep" && !line.keep) {
      line.keep = true;
    } else if (name == "--all" && !line.all) {
      line.all = true;
    } else if (name == "--json" && !line.json) {
      line.json = true;
    } else if ((name == "--verbose" || name == "-v") && !line.verbose) {
      line.verbose = true;
    } else if ((name == "--check" || name == "--set-aside") && !hasMode) {
      hasMode = true;
      line.mode = name == "--check" ? RunMode::kCheck : RunMode::kSetAside;
    } else if (name == "--root" && !line.hasRoot) {
      const char* value = OptionValue(joined, argc, argv, index);
      // Null means the arguments ran out, an empty text that "--root=" or an empty word was given;
      // both are refused.
      if (value == nullptr || *value == '\0') {
        error = "option '--root' needs a folder";
        return false;
      }
      line.hasRoot = true;
      line.root = value;
    } else if ((name == "--jobs" || name == "-j") && !hasJobs) {
      const char* value = OptionValue(joined, argc, argv, index);
      unsigned long long jobs = 0;
      // Zero is refused here, and the message takes its upper limit from the same constant as the
      // test.
      if (!ParseNumber(value, kMaxJobs, &jobs) || jobs == 0) {
        error = "option '" + name + "' needs a number from 1 to " + std::to_string(kMaxJobs);
        return false;
      }
      hasJobs = true;
      line.jobs = static_cast<int>(jobs);
    } else {
      // Must name every option handled above, or a repeated one would be reported as unknown. The
      // help and version options are absent because they have already returned.
      const bool known = name == "--self-test" || name == "--keep" || name == "--all" ||
                         name == "--json" || name == "--verbose" || name == "-v" ||
                         name == "--check" || name == "--set-aside" || name == "--root" ||
                         name == "--jobs" || name == "-j";
      error = known ? "option '" + name + "' given twice, or with one it excludes"
                    : "unknown option '" + name + "'";
      return false;
    }
  }
  // The words left after the options. Each form below allows a fixed number of them.
  const int accounts = argc - index;
  if (line.selfTest) {
    // Compares the flags for "was given", not the values, so even "--jobs 1", which changes
    // nothing, is refused with --self-test.
    if (line.all || hasMode || line.hasRoot || hasJobs || line.json || line.verbose ||
        accounts != 0) {
      error = "--self-test takes no account and no option but --keep";
      return false;
    }
    return true;
  }
  // The self-test form has returned by now, so a --keep seen here stands without it.
  if (line.keep) {
    error = "--keep goes with --self-test only";
    return false;
  }
  if (line.all) {
    // Only --set-aside is barred; --check together with --all is a valid form.
    if (line.mode == RunMode::kSetAside) {
      error = "--set-aside takes one account, not --all";
      return false;
    }
    if (accounts != 0) {
      error = "--all takes no account";
      return false;
    }
    return true;
  }
  if (accounts != 1) {
    error = accounts == 0 ? "no account given (or --all)" : "one account only (or --all)";
    return false;
  }
  // Stored as the argument's own bytes; no decoding happens in this function.
  line.account = argv[index];
  return true;
}
