/*
 * Decides which directory cvtool treats as the message base. A --base directory is turned into a
 * path by make_path and used as given. Otherwise CVCONFIG.000 is found by a PATH search and then
 * in the directory named by CORVANE, and the directory recorded in it is taken. Each failure
 * leaves a one-line reason in error.
 */
#include "tools/cvtool/base.h"

#include <fstream>
#include <iterator>

#include "bfiles/syscfg.h"
#include "platform/dos/dos.h"

namespace {

std::optional<std::string> locate_cvconfig() {
  const std::string name = "CVCONFIG.000";
  if (auto found = dos::search_path(name)) return found;
  if (auto corvane = dos::env("CORVANE")) {
    std::string candidate = make_path(*corvane) + name;
    if (auto found = dos::resolve_case_blind(candidate)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> find_message_base(const std::optional<std::string>& base_dir,
                                             std::string& error) {
  if (base_dir) {
    if (base_dir->empty()) {
      error = "--base needs a directory";
      return std::nullopt;
    }
    // The given directory is not checked for existence here.
    return make_path(*base_dir);
  }
  auto cfg = locate_cvconfig();
  if (!cfg) {
    error =
        "no message base: give --base DIR, or put CVCONFIG.000 in the current directory, on "
        "PATH or in the directory named by CORVANE";
    return std::nullopt;
  }
  std::ifstream in(*cfg, std::ios::binary);
  if (!in) {
    error = *cfg + ": cannot be read";
    return std::nullopt;
  }
  std::string bytes;
  bytes.resize(kSyscfgReadSize);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Shrinks to the bytes actually read, so a short file reports its true size.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  auto dir = msgbase_dir_of(bytes);
  if (!dir) {
    error = *cfg + ": " + std::to_string(bytes.size()) + " bytes, not a " +
            std::to_string(kCvconfigSize) + "-byte configuration record";
    return std::nullopt;
  }
  // A result of just "/" is taken to mean the recorded directory was empty.
  if (*dir == "/") {
    error = *cfg + ": the message-base directory at offset 318 is empty";
    return std::nullopt;
  }
  return dir;
}
