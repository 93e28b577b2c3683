// End to end: what `cmake --install` puts where, and the Debian package made by
// cpack: its dependencies, its programs run from the unpacked tree and its man
// pages rendered by man.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "corvane_version.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using support::TempDir;

struct Output {
  int code = -1;
  std::string text;  // standard output and error together
};

Output sh(const std::string& command) {
  support::RunOptions o;
  o.merge_err = true;
  support::RunResult r = support::sh(command, o);
  return {r.status, r.out};
}

using support::quote;

// The test needs the tool; a missing one is a failure that says which.
void require_tool(const char* tool, const char* package) {
  ASSERT_EQ(sh(std::string("command -v ") + tool).code, 0)
      << tool << " is not installed (Debian package " << package << "; scripts/install-deps)";
}

// Runs of blanks as one: man justifies its lines.
std::string squeeze_blanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

const std::vector<std::string> kPrograms = {"mervask", "kelvo", "ostrelyn", "cvtool"};
const std::vector<std::string> kManPages = {"man1/mervask.1", "man1/kelvo.1", "man1/ostrelyn.1",
                                            "man1/cvtool.1", "man5/mervask.cfg.5"};
const std::vector<std::string> kExamples = {"MERVASK.CFG", "mervask.cron",
                                            "corvane-mervask.service", "corvane-mervask.timer",
                                            "corvane.logrotate"};

// Every file a /usr installation must hold, each program executable and
// answering --version from where it lies.
void check_usr_tree(const fs::path& usr) {
  for (const auto& p : kPrograms) {
    SCOPED_TRACE(p);
    fs::path bin = usr / "bin" / p;
    ASSERT_TRUE(fs::is_regular_file(bin));
    EXPECT_NE(fs::status(bin).permissions() & fs::perms::others_exec, fs::perms::none);
    Output v = sh(quote(bin.string()) + " --version");
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.text, p + " " + CORVANE_VERSION + "\n");
  }
  for (const auto& m : kManPages) EXPECT_TRUE(fs::is_regular_file(usr / "share/man" / m)) << m;
  for (const auto& e : kExamples)
    EXPECT_TRUE(fs::is_regular_file(usr / "share/doc/corvane-tools/examples" / e)) << e;
}

TEST(InstallE2E, InstallPutsProgramsManPagesAndExamplesInPlace) {
  TempDir stage;
  Output o = sh("DESTDIR=" + quote(stage.path()) + " " + quote(CORVANE_CMAKE) + " --install " +
                quote(CORVANE_BUILD_DIR) + " --prefix /usr");
  ASSERT_EQ(o.code, 0) << o.text;
  check_usr_tree(fs::path(stage.path()) / "usr");
  // Nothing outside the prefix.
  for (const auto& entry : fs::directory_iterator(stage.path()))
    EXPECT_EQ(entry.path().filename(), "usr");
}

TEST(InstallE2E, DebianPackageHasItsDependenciesAndWorksUnpacked) {
  require_tool("dpkg-deb", "dpkg");
  require_tool("dpkg-shlibdeps", "dpkg-dev");
  require_tool("man", "man-db");
  require_tool("groff", "groff-base");
  TempDir out;
  Output o = sh(quote(CORVANE_CPACK) + " -G DEB -B " + quote(out.path()) + " --config " +
                quote(std::string(CORVANE_BUILD_DIR) + "/CPackConfig.cmake"));
  ASSERT_EQ(o.code, 0) << o.text;
  const std::string deb = out.path() + "/corvane-tools_" + CORVANE_VERSION + "_" +
                          sh("dpkg --print-architecture | tr -d '\\n'").text + ".deb";
  ASSERT_TRUE(fs::is_regular_file(deb)) << o.text;

  Output depends = sh("dpkg-deb -f " + quote(deb) + " Depends");
  ASSERT_EQ(depends.code, 0) << depends.text;
#ifdef CORVANE_STATIC_RUNTIME
  // SQLite, ncursesw and the C++ run-time are linked in; only the C library is shared.
  EXPECT_NE(depends.text.find("libc6"), std::string::npos) << depends.text;
  for (const char* lib : {"libsqlite3-0", "libncursesw6", "libstdc++6"})
    EXPECT_EQ(depends.text.find(lib), std::string::npos) << lib << " in " << depends.text;
#else
  for (const char* lib : {"libc6", "libsqlite3-0", "libncursesw6", "libstdc++6"})
    EXPECT_NE(depends.text.find(lib), std::string::npos) << lib << " not in " << depends.text;
#endif
  Output recommends = sh("dpkg-deb -f " + quote(deb) + " Recommends");
  EXPECT_NE(recommends.text.find("zip"), std::string::npos) << recommends.text;

  const fs::path root = fs::path(out.path()) / "root";
  Output x = sh("dpkg-deb -x " + quote(deb) + " " + quote(root.string()));
  ASSERT_EQ(x.code, 0) << x.text;
  check_usr_tree(root / "usr");
#ifdef CORVANE_STATIC_RUNTIME
  // mervask, run from cron, is linked whole; the others load only the C
  // library at start, and libm on the first SQL math call.
  Output mervask = sh("objdump -p " + quote((root / "usr/bin/mervask").string()));
  ASSERT_EQ(mervask.code, 0) << mervask.text;
  EXPECT_EQ(mervask.text.find("NEEDED"), std::string::npos) << mervask.text;
  EXPECT_EQ(mervask.text.find("INTERP"), std::string::npos) << mervask.text;
  for (const char* program : {"kelvo", "ostrelyn", "cvtool"}) {
    Output needed =
        sh("objdump -p " + quote((root / "usr/bin" / program).string()) + " | grep NEEDED");
    EXPECT_NE(needed.text.find("libc.so.6"), std::string::npos) << program << ": " << needed.text;
    EXPECT_EQ(needed.text.find("libm.so"), std::string::npos) << program << ": " << needed.text;
  }
#endif

  const struct {
    const char* page;
    const char* name_line;
  } pages[] = {
      {"man1/mervask.1", "mervask - FidoNet mail processor of a Corvane system"},
      {"man1/kelvo.1", "kelvo - convert a RemoteAccess file base"},
      {"man1/ostrelyn.1", "ostrelyn - convert a RemoteAccess user base"},
      {"man1/cvtool.1", "cvtool - the sysop's utility for a Corvane system"},
      {"man5/mervask.cfg.5", "MERVASK.CFG - control file of the mervask mail processor"},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page);
    Output m = sh("LC_ALL=C MANWIDTH=80 MAN_KEEP_FORMATTING= man -l " +
                  quote((root / "usr/share/man" / p.page).string()));
    EXPECT_EQ(m.code, 0) << m.text;
    const std::string text = squeeze_blanks(m.text);
    EXPECT_NE(text.find("\nNAME\n "), std::string::npos) << m.text;
    EXPECT_NE(text.find(p.name_line), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find("warning"), std::string::npos) << m.text;
  }
}

}  // namespace
