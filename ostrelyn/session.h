// The ostrelyn run: RemoteAccess USERS.BBS and USERSXI.BBS from the directory
// named by the first argument into USERS.CV in the current directory.
#pragma once

#include <cstdio>

// Runs the conversion for the command line argv (argv[1] the directory; further
// arguments ignored), printing banners, progress and messages to out (cleared
// first when out is a terminal). "-h" or "--help" as argv[1] prints the banner
// and the usage text, "--version" the name and version; both return 0 at once
// and touch no file. Input names are found case-blind.
// Returns the exit code: 0 after a complete conversion or an answered -h,
// --help or --version; 1 for a missing argument, input that cannot be opened,
// an output that cannot be created, a read error, a USERS.BBS that ends in a
// partial record, or a failed write.
// USERS.CV is written under a temporary name (permissions 0600, since it holds
// passwords) and renamed into place only after a complete conversion: after a
// failure an existing USERS.CV is left as it was and no temporary file stays.
int run_ostrelyn(int argc, const char* const* argv, std::FILE* out);
