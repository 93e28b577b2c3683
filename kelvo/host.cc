/*
 * Supplies the database layer with kelvo's host, one KelvoHost made on first use. kelvo_log_off is
 * the fatal end that both use.
 */
#include "kelvo/host.h"

#include <cstring>
#include <string>

#include "bfiles/console.h"
#include "kelvo/dos_path.h"
#include "kelvo/ending.h"
#include "platform/screen/keys.h"

namespace {

class KelvoHost : public bfiles::Host {
 public:
  void log(std::string_view) override { show_log(); }
  void fix_path(char* path, std::size_t capacity) override {
    std::string fixed = fixpath(std::string(path));
    // A fixed path that would not fit, with its terminator, in capacity bytes leaves path
    // unchanged.
    if (fixed.size() < capacity) std::memcpy(path, fixed.c_str(), fixed.size() + 1);
  }
  void log_off() override { kelvo_log_off(); }
};

}  // namespace

bfiles::Host& kelvo_host() {
  static KelvoHost host;
  return host;
}

void kelvo_log_off() {
  show_log();
  console_printf("\n     Press any key to ABORT\n");
  screen::get_key();
  my_exit(4);
}
