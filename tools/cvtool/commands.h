// The verbs of cvtool: one line each. A verb's run takes the arguments after
// the verb (argv[0] is the verb itself) and returns the exit code.
#pragma once

int cvtool_init(int argc, char** argv);  // init.cc
int cvtool_dump(int argc, char** argv);  // dump.cc
int cvtool_area(int argc, char** argv);  // area.cc

struct cvtool_command {
  const char* verb;
  int (*run)(int argc, char** argv);
  const char* usage;  // one or more lines, each starting with the verb
};

inline constexpr cvtool_command kCvtoolCommands[] = {
    {"init", cvtool_init, "init DIR [--force]"},
    {"dump", cvtool_dump,
     "dump FILE [--type TYPE] [--secrets]\n"
     "dump --text N DIR"},
    {"area", cvtool_area,
     "area add TAG [--name NAME] [--links ZONE:NET/NODE,...] [--passthru] [--local] [--base DIR]\n"
     "area list [--base DIR]\n"
     "area links TAG [ZONE:NET/NODE...] [--base DIR]\n"
     "area del TAG [--base DIR]"},
};
