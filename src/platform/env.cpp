#include "platform/env.h"

namespace dai {
namespace {

// The installed Env; null for the default one. The library is used from one
// thread at a time, and an Env is installed before it runs.
Env* g_installed = nullptr;

}  // namespace

Env* Env::Current() { return g_installed != nullptr ? g_installed : Default(); }

Env* Env::Install(Env* env) {
  Env* before = Current();
  g_installed = env;
  return before;
}

}  // namespace dai
