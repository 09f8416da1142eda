// The heap watch sees every way the library reaches the heap: each function
// the library imports is either a route the watch wraps or one known to hand
// it no heap memory. A new import fails here until it is placed on one side,
// so a route the compiler or an edit brings in (calloc for a zero-filled
// malloc at -O2, operator new, strdup) cannot slip past the allocation tests
// and the fuzz driver unseen.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> split(const std::string &list) {
  std::set<std::string> names;
  std::stringstream in(list);
  std::string name;
  while (std::getline(in, name, ',')) names.insert(name);
  return names;
}

// Imports that give the library no heap memory: the math and output it uses,
// and what compilers and their runtimes add.
const std::set<std::string> kNoHeap = {
    "exp", "expm1", "log", "log1p", "pow", "sqrt", "fabs", "floor", "ceil", "fmax", "fmin",
    "printf", "__printf_chk", "puts", "putchar", "fputs", "fputc", "fwrite", "fflush", "stdout",
    "memcpy", "memmove", "memset", "memcmp", "__stack_chk_fail", "__cxa_finalize",
    "__gmon_start__", "_ITM_deregisterTMCloneTable", "_ITM_registerTMCloneTable"};

bool fromSanitizer(const std::string &name) {
  for (const char *prefix : {"__asan_", "__ubsan_", "__sanitizer_", "__lsan_", "__sancov_"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

// The undefined dynamic symbols of the library, without version suffixes.
std::set<std::string> imports() {
  const std::string command = std::string("nm -D --undefined-only '") + VESTRAL_LIBRARY_PATH + "'";
  std::set<std::string> names;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::stringstream fields(line);
    std::string field, last;
    while (fields >> field) last = field;
    names.insert(last.substr(0, last.find('@')));
  }
  pclose(pipe);
  return names;
}

TEST(HeapRoutes, EveryImportIsAWatchedRouteOrKnownToGiveNoHeap) {
  const std::set<std::string> watched = split(VESTRAL_HEAP_ROUTES);
  const std::set<std::string> found = imports();
  ASSERT_FALSE(found.empty()) << "nm found no imports in " << VESTRAL_LIBRARY_PATH;
  EXPECT_TRUE(found.count("malloc") != 0 && watched.count("malloc") != 0)
      << "the library's own heap requests are not where the check looks";
  for (const std::string &name : found)
    EXPECT_TRUE(watched.count(name) != 0 || kNoHeap.count(name) != 0 || fromSanitizer(name))
        << name << ": if it hands out or takes back heap memory, add it to VESTRAL_HEAP_ROUTES"
        << " (tests/CMakeLists.txt) and wrap it in tests/heap_watch.cpp; if not, list it here";
}

}  // namespace
