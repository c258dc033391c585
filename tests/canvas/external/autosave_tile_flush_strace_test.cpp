// The autosave's order of writes as strace sees it from outside: the
// program that edits and autosaves for ever (autosave_child/) runs under
// strace until it has finished a few autosaves. Every tile file it opened
// for writing must have been fdatasync'ed on that descriptor, before the
// descriptor's close, ahead of the next list put in place (a rename or an
// exchange onto "autosave"); and the list itself must have been flushed
// after its last write, before it took that name. A file left to the page
// cache can hold its old bytes after a power cut while the name that
// leads to it does not: a tile a spare's, the list an older list's (naming
// tiles written over since) or a cut one.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace autosave_flush_strace_test {
namespace {

constexpr const char* kTraced = "trace=openat,write,fdatasync,fsync,close,renameat2,rename";
constexpr int kAutosaves = 4;  // synchronous autosaves finished before the stop

// One system call as strace reported it, joined from its "<unfinished ...>"
// and "<... resumed>" halves.
struct Call {
  std::string name, args;
  long result = -1;
};

// The calls in `path` in the order strace saw them end, except close,
// which is reported as it begins (the descriptor is free from then on).
std::vector<Call> readTrace(const std::string& path) {
  std::vector<Call> calls;
  std::map<std::string, std::string> pending;  // thread -> first half
  std::ifstream in(path);
  std::string line;
  static const std::regex kCall(R"(^(\w+)\((.*)\)\s+= (-?\d+).*$)");
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string thread;
    fields >> thread;
    std::string text = line.substr(std::min(line.size(), line.find_first_not_of(' ', thread.size())));
    const size_t unfinished = text.find(" <unfinished ...>");
    if (unfinished != std::string::npos) {
      pending[thread] = text.substr(0, unfinished);
      const std::string name = text.substr(0, text.find('('));
      if (name == "close") calls.push_back({name, text.substr(6, unfinished - 6), 0});
      continue;
    }
    const size_t resumed = text.find(" resumed>");
    if (text.rfind("<... ", 0) == 0 && resumed != std::string::npos) {
      text = pending[thread] + text.substr(resumed + 9);
      pending.erase(thread);
      if (text.rfind("close(", 0) == 0) continue;
    }
    std::smatch m;
    if (std::regex_match(text, m, kCall)) calls.push_back({m[1], m[2], std::stol(m[3])});
  }
  return calls;
}

std::string firstArg(const std::string& args) { return args.substr(0, args.find(',')); }

// The quoted strings among `args`, in order.
std::vector<std::string> quoted(const std::string& args) {
  std::vector<std::string> out;
  static const std::regex kString(R"re("([^"]*)")re");
  for (std::sregex_iterator it(args.begin(), args.end(), kString), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

struct Verdict {
  int tiles = 0, lists = 0;
  std::vector<std::string> faults;
};

// Walks the calls. A tile file (named by its id in hexadecimal) or a list
// file (".autosave.tmp-" and a suffix) opened for writing is flushed when
// an fdatasync or fsync on its descriptor follows its last write. Every
// tile file must be flushed before that descriptor closes, and all before
// the next list goes in place; the list going in place must be flushed.
Verdict checkFlushesBeforeLists(const std::vector<Call>& calls) {
  static const std::regex kTileName("[0-9a-f]{4,8}"), kListName(R"(\.autosave\.tmp-.+)");
  struct Open {
    std::string name;
    bool list = false, flushed = false;
  };
  std::map<std::string, Open> open;            // descriptor -> file written through it
  std::map<std::string, bool> closedLists;     // list file -> flushed when closed
  std::vector<std::string> unflushed;
  Verdict verdict;
  for (const Call& call : calls) {
    if (call.name == "openat") {
      const std::vector<std::string> names = quoted(call.args);
      const bool writing =
          call.args.find("O_WRONLY") != std::string::npos || call.args.find("O_RDWR") != std::string::npos;
      if (call.result < 0) continue;
      open.erase(std::to_string(call.result));
      if (!writing || names.empty()) continue;
      const std::string name = baseName(names[0]);
      const bool list = std::regex_match(name, kListName);
      if (!list && !std::regex_match(name, kTileName)) continue;
      open[std::to_string(call.result)] = {name, list};
      verdict.tiles += !list;
    } else if (call.name == "fdatasync" || call.name == "fsync" || call.name == "write") {
      // A flush counts for the bytes written before it only.
      const auto it = open.find(firstArg(call.args));
      if (it != open.end()) it->second.flushed = call.name != "write" && call.result == 0;
    } else if (call.name == "close") {
      const auto it = open.find(firstArg(call.args));
      if (it == open.end()) continue;
      if (it->second.list) closedLists[it->second.name] = it->second.flushed;
      else if (!it->second.flushed) unflushed.push_back(it->second.name);
      open.erase(it);
    } else if ((call.name == "rename" || call.name == "renameat2") && call.result == 0) {
      const std::vector<std::string> names = quoted(call.args);
      if (names.size() < 2 || baseName(names[1]) != "autosave") continue;
      ++verdict.lists;
      const std::string what = "list " + std::to_string(verdict.lists) + " went in place before ";
      const auto list = closedLists.find(baseName(names[0]));
      if (list == closedLists.end() || !list->second)
        verdict.faults.push_back(what + "its own bytes (" + baseName(names[0]) + ") were flushed");
      if (list != closedLists.end()) closedLists.erase(list);  // the name holds the list replaced now
      for (const auto& [fd, file] : open)
        if (!file.list && !file.flushed) unflushed.push_back(file.name + " (still open)");
      for (const std::string& name : unflushed) verdict.faults.push_back(what + "tile file " + name + " was flushed");
      unflushed.clear();
    }
  }
  return verdict;
}

size_t finishedAutosaves(const std::string& log) {
  std::ifstream in(log);
  size_t count = 0;
  for (std::string line; std::getline(in, line);) count += line == "F";
  return count;
}

// The traced program strace started (its only child), killed.
void killTraced(pid_t strace) {
  const std::string path = "/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children";
  pid_t child = 0;
  std::ifstream(path) >> child;
  kill(child > 0 ? child : -strace, SIGKILL);  // else the whole group, strace with it
}

TEST(AutoSaveTileFlush, EveryTileFileAndTheListAreOnTheDiskBeforeTheListTakesItsName) {
  if (inkmoor_test::runCommand("strace -qq -o /dev/null -e trace=close true") != 0)
    GTEST_SKIP() << "strace is missing or may not trace here (scripts/install-deps.sh installs it)";
  inkmoor_test::TempDir home;
  const std::string trace = (home / "trace.txt").string(), log = (home / "child.log").string();
  std::string strace = "strace", f = "-f", qq = "-qq", o = "-o", e = "-e", filter = kTraced;
  std::string program = INKMOOR_AUTOSAVE_CHILD, container = home.path().string(), path = log, seed = "7";
  std::string traceArg = trace;
  char* argv[] = {strace.data(), f.data(), qq.data(), o.data(), traceArg.data(), e.data(), filter.data(),
                  program.data(), container.data(), path.data(), seed.data(), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "strace", nullptr, &attr, argv, environ), 0);
  posix_spawnattr_destroy(&attr);
  int status = 0;
  // Bounded only so that a child that never autosaves ends the test.
  for (int i = 0; i < 60000 && finishedAutosaves(log) < kAutosaves && waitpid(pid, &status, WNOHANG) == 0; ++i)
    usleep(10000);
  killTraced(pid);
  waitpid(pid, &status, 0);
  ASSERT_GE(finishedAutosaves(log), size_t(kAutosaves)) << "the traced program stopped autosaving";

  const Verdict verdict = checkFlushesBeforeLists(readTrace(trace));
  EXPECT_GE(verdict.lists, kAutosaves);
  EXPECT_GT(verdict.tiles, 0) << "no tile file was written";
  EXPECT_TRUE(verdict.faults.empty()) << verdict.faults.size() << " files unflushed, the first: "
                                      << verdict.faults.front();
}

}  // namespace
}  // namespace autosave_flush_strace_test
