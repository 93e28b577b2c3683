// The order in which End Transaction commits the files of a transaction, as
// the caller sets it: the engine only ranks files by it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace recman {

// The order End Transaction commits files in: file names without directory,
// compared case-blind; files not named come after them. Empty (the default):
// the order in which the transaction first touched them.
void set_commit_order(std::vector<std::string> file_names);

// Where a file stands in that order: its place in the caller's list,
// kCommitLast for a file the list does not name.
using CommitRank = std::size_t;
inline constexpr CommitRank kCommitLast = static_cast<CommitRank>(-1);

// The commit rank of a data file by its name without directory (case-blind),
// against the order the caller last set.
CommitRank commit_rank_of(const std::string& path);

}  // namespace recman
