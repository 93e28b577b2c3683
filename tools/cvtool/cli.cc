/*
 * Sorts command-line words in one pass into value options, flags and positional arguments, and
 * prints the one-line errors every verb reports through fail.
 */
#include "tools/cvtool/cli.h"

#include <cstdio>
#include <cstring>

bool parse_args(int argc, char** argv, std::initializer_list<const char*> value_opts,
                std::initializer_list<const char*> flag_opts, cli_args& out, std::string& error) {
  auto in = [](std::initializer_list<const char*> list, const char* s) {
    for (const char* o : list) {
      if (std::strcmp(o, s) == 0) return true;
    }
    return false;
  };
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Once "--" is seen, every later word, even one starting with "--", is positional.
    if (options && std::strcmp(a, "--") == 0) {
      options = false;
    } else if (options && in(value_opts, a)) {
      if (i + 1 >= argc) {
        error = std::string(a) + " needs a value";
        return false;
      }
      // A value option given twice keeps its last value.
      out.values[a] = argv[++i];
    } else if (options && in(flag_opts, a)) {
      out.flags.insert(a);
    } else if (options && a[0] == '-' && a[1] == '-') {
      error = std::string("unknown option ") + a;
      return false;
    } else {
      out.positional.emplace_back(a);
    }
  }
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "cvtool: %s\n", message.c_str());
  return 1;
}
