// Command-line parsing shared by the verbs of cvtool.
#pragma once

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

struct cli_args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // "--name" -> its value
  std::set<std::string> flags;                // "--force", ...
  bool has(const std::string& flag) const { return flags.count(flag) != 0; }
};

// Parses argv[1..argc-1]. Options named in value_opts take the next argument,
// those in flag_opts none; "--" ends the options. Any other "--x" is an error.
// Returns false with a one-line message in error.
bool parse_args(int argc, char** argv, std::initializer_list<const char*> value_opts,
                std::initializer_list<const char*> flag_opts, cli_args& out, std::string& error);

// Prints "cvtool: <message>" and a line end on standard error; returns 1.
int fail(const std::string& message);
