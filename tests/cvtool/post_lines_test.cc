/*
 * Checks node_of_control_text, which returns the address on the first NODE line of a control text,
 * or nothing. The cases show CRLF line ends, a lowercase keyword, extra spaces and a missing final
 * newline all accepted. Incomplete, zero-zone, commented, misspelt or bare lines give nothing, as
 * does the line with a point and extra fields.
 */
#include "tools/cvtool/post_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Renders an address as zone:net/node, or "none" when absent, so each case compares a single
// string.
std::string text_of(const std::optional<fido_address>& a) {
  if (!a) return "none";
  return std::to_string(a->zone) + ":" + std::to_string(a->net) + "/" + std::to_string(a->node);
}

TEST(PostLines, NodeOfControlTextIsTheFirstNodeLinesAddress) {
  const struct {
    const char* text;
    const char* node;
  } cases[] = {
      {"NODE 2:250/10\n", "2:250/10"},
      {"; the system\r\nnode   2:250/10 \r\nNETMAIL 4\r\n", "2:250/10"},
      {"MAILPATH /in\nNODE 1:2/3\nNODE 4:5/6\n", "1:2/3"},
      {"NODE 2:250/10", "2:250/10"},
      {"NODE 2:250/10.0 \"\" \"\"\n", "none"},
      {"NODE 2:250\n", "none"},
      {"NODE 0:250/10\n", "none"},
      {"NODES 2:250/10\n", "none"},
      {";NODE 2:250/10\n", "none"},
      {"NODE\n", "none"},
      {"", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(node_of_control_text(c.text)), c.node) << c.text;
}

}  // namespace
