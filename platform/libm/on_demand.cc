// SQLite's SQL math functions are the only callers of libm in the programs,
// and our queries never use them. Linked statically, SQLite would still make
// the dynamic loader map and bind libm at every start, an eighth of a run
// from cron with nothing to do. These definitions stand in for the libm
// functions SQLite calls and load libm on the first call instead; the results
// are libm's own. A function missing here is still taken from libm at link
// time, so a newer SQLite only costs the start-up again, never a wrong answer.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

void* libm() {
  static void* const handle = [] {
    void* h = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
      std::fprintf(stderr, "cannot load libm.so.6: %s\n", dlerror());
      std::abort();
    }
    return h;
  }();
  return handle;
}

template <typename Function>
Function libm_function(const char* name) {
  // Looked up in libm's own scope, so it finds libm's definition, not ours.
  void* address = dlsym(libm(), name);
  if (address == nullptr) {
    std::fprintf(stderr, "libm.so.6 has no %s\n", name);
    std::abort();
  }
  return reinterpret_cast<Function>(address);
}

using Unary = double (*)(double);
using Binary = double (*)(double, double);

}  // namespace

#define CORVANE_LIBM_UNARY(name)                               \
  extern "C" double name(double x) {                           \
    static const Unary function = libm_function<Unary>(#name); \
    return function(x);                                        \
  }
#define CORVANE_LIBM_BINARY(name)                                \
  extern "C" double name(double x, double y) {                   \
    static const Binary function = libm_function<Binary>(#name); \
    return function(x, y);                                       \
  }

CORVANE_LIBM_UNARY(acos)
CORVANE_LIBM_UNARY(acosh)
CORVANE_LIBM_UNARY(asin)
CORVANE_LIBM_UNARY(asinh)
CORVANE_LIBM_UNARY(atan)
CORVANE_LIBM_UNARY(atanh)
CORVANE_LIBM_UNARY(cos)
CORVANE_LIBM_UNARY(cosh)
CORVANE_LIBM_UNARY(exp)
CORVANE_LIBM_UNARY(log)
CORVANE_LIBM_UNARY(sin)
CORVANE_LIBM_UNARY(sinh)
CORVANE_LIBM_UNARY(sqrt)
CORVANE_LIBM_UNARY(tan)
CORVANE_LIBM_UNARY(tanh)
CORVANE_LIBM_UNARY(trunc)
CORVANE_LIBM_BINARY(atan2)
CORVANE_LIBM_BINARY(fmod)
CORVANE_LIBM_BINARY(pow)
