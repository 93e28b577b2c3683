// Finding the message base cvtool works on.
#pragma once

#include <optional>
#include <string>

inline constexpr std::size_t kCvconfigSize = 4428;
inline constexpr std::size_t kMsgbasePathOffset = 318;
inline constexpr std::size_t kMsgbasePathMax = 79;  // characters, with the final "/"

// The message-base directory (ending in "/"): base_dir when given, else the
// one recorded in CVCONFIG.000 found as Mervask finds it (current directory,
// then PATH, then the directory named by CORVANE). nullopt with a one-line
// message in error when there is none.
std::optional<std::string> find_message_base(const std::optional<std::string>& base_dir,
                                             std::string& error);
