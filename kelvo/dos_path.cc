/*
 * Turns the DOS paths read from FILES.RA into host paths. map_dos_path swaps a mapped drive for
 * its KELVO_DRIVE_ directory and turns backslashes into "/". host_path then asks the disk for a
 * case-blind match. fixpath adds the separator that a directory text needs.
 */
#include "kelvo/dos_path.h"

#include <algorithm>
#include <cctype>

#include "platform/dos/dos.h"

namespace {

bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

}  // namespace

std::string fixpath(std::string path) {
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) return path;
  // FILES.RA holds the old machine's paths; keep their spelling in what is stored.
  bool dos = has_drive(path) || path.find('\\') != std::string::npos;
  path.push_back(dos ? '\\' : '/');
  return path;
}

std::string map_dos_path(std::string_view dos_path) {
  std::string out;
  if (has_drive(dos_path)) {
    std::string var = "KELVO_DRIVE_";
    var.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0]))));
    std::optional<std::string> root = dos::env(var.c_str());
    if (root && !root->empty()) {
      // Example: "C:\FILES\" with KELVO_DRIVE_C=/srv/c leaves rest "FILES\", and out becomes
      // "/srv/c/FILES/" after the replace below.
      std::string_view rest = dos_path.substr(2);
      while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
      out = *root;
      if (out.back() != '/') out.push_back('/');
      out.append(rest);
    }
  }
  // With no drive, or no mapping for it, the text is kept as given, so "C:\X" becomes "C:/X".
  if (out.empty()) out = std::string(dos_path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string host_path(std::string_view dos_path) {
  std::string mapped = map_dos_path(dos_path);
  if (mapped.empty()) return mapped;
  std::optional<std::string> found = dos::resolve_case_blind(mapped);
  if (!found) return mapped;
  // Keep the directory form: a resolved directory keeps its final "/".
  if (mapped.back() == '/' && (found->empty() || found->back() != '/')) found->push_back('/');
  return *found;
}
