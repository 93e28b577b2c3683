// The verbs of cvtool: one line each. A verb's run takes the arguments after
// the verb (argv[0] is the verb itself) and returns the exit code.
#pragma once

int cvtool_init(int argc, char** argv);   // init.cc
int cvtool_dump(int argc, char** argv);   // dump.cc
int cvtool_area(int argc, char** argv);   // area.cc
int cvtool_pkt(int argc, char** argv);    // pkt_cmd.cc
int cvtool_post(int argc, char** argv);   // post_cmd.cc
int cvtool_check(int argc, char** argv);  // check.cc
int cvtool_dupes(int argc, char** argv);  // dupes_cmd.cc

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
    {"pkt", cvtool_pkt,
     "pkt dump FILE\n"
     "pkt make --out FILE [--from Z:N/N] [--to Z:N/N] [--count N] [--areas TAG,...]\n"
     "pkt make ... [--body-size N] [--seed N] [--password PW] [--date TEXT] [--seen-by TEXT]\n"
     "pkt make ... [--path TEXT] [--to-name NAME] [--from-name NAME] [--subject TEXT] [--attr N]"},
    {"post", cvtool_post,
     "post --area TAG --from NAME --to NAME --subject TEXT [--base DIR] [FILE]\n"
     "post ... [--date \"YYYY-MM-DD HH:MM:SS\"] [--netmail] [--attr N]   (text from FILE or "
     "stdin)\n"
     "post ... [--origin TEXT] [--address Z:N/N] [--raw]   (echomail gets MSGID, tear and "
     "Origin lines unless --raw)\n"
     "post ... --netmail --to-addr Z:N/F[.P]   (netmail out: INTL, FMPT/TOPT and MSGID lines "
     "unless --raw)"},
    {"check", cvtool_check, "check [DIR]   (CVCONFIG.000 and MERVASK.CFG as mervask reads them)"},
    {"dupes", cvtool_dupes, "dupes list|clear [--base DIR]   (the dupe base, oldest first)"},
};
