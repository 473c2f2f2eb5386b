#include "app/program.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/query_options.h"
#include "engine/prefs/idb_pref_sync.h"

namespace {
// The page's query string ("?autoplay&level=1"), empty outside a page.
EM_JS(char*, PageQueryString, (), {
  var query = (typeof location !== 'undefined' && location.search) ? location.search : "";
  return allocateUTF8(query);
});

// A program that stops before its first frame tells the page, which shows why.
EM_JS(void, TellPageStartFailed, (int exit_code), {
  if (typeof Module['onGameEnded'] === 'function') Module['onGameEnded'](exit_code);
});

int Run(int argc, char** argv) {
  const int exit_code = vantage::RunProgram(argc, argv);
  if (exit_code != 0) TellPageStartFailed(exit_code);
  return exit_code;
}
}  // namespace

int main(int argc, char** argv) {
  // A page passes its options in its address rather than on a command line.
  if (argc > 1) return Run(argc, argv);
  char* raw = PageQueryString();
  const std::string query = raw ? raw : "";
  std::free(raw);
  std::vector<std::string> arguments, ignored;
  std::string error;
  if (!vantage::QueryToArguments(query, &arguments, &ignored, &error)) {
    std::fprintf(stderr, "vantage: %s\n", error.c_str());
    TellPageStartFailed(2);
    return 2;
  }
  for (const std::string& key : ignored) std::fprintf(stderr, "vantage: ignoring '%s' in the page address\n", key.c_str());
  arguments.insert(arguments.begin(), argv[0]);
  // The save lives in IndexedDB: the game starts once an earlier visit's save is loaded.
  // main() returns meanwhile; the page keeps the program alive for the callback.
  vantage::MountBrowserSaveFolder(vantage::kBrowserSaveFolder, [arguments](const std::string& error) mutable {
    if (!error.empty()) std::fprintf(stderr, "vantage: the saved progress could not be loaded (%s)\n", error.c_str());
    std::vector<char*> args;
    for (std::string& a : arguments) args.push_back(a.data());
    args.push_back(nullptr);
    Run(static_cast<int>(args.size()) - 1, args.data());
  });
  return 0;
}
#else
int main(int argc, char** argv) { return vantage::RunProgram(argc, argv); }
#endif
