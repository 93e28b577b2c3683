/*
 * Holds the caller's commit order in one static list and ranks a path by the place of its base
 * name there, case-blind.
 */
#include "platform/recman/commit_order.h"

#include <strings.h>

#include <utility>

namespace recman {

namespace {
std::vector<std::string>& commit_order() {
  static std::vector<std::string> order;
  return order;
}
}  // namespace

void set_commit_order(std::vector<std::string> file_names) {
  commit_order() = std::move(file_names);
}

CommitRank commit_rank_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  const std::vector<std::string>& order = commit_order();
  // The first match wins: "/data/USERS.BBS" against {"msg", "users.bbs"} ranks 1, and an empty
  // list ranks every file kCommitLast.
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (strcasecmp(name, order[i].c_str()) == 0) return i;
  }
  return kCommitLast;
}

}  // namespace recman
