/*
 * Forwards opening to the Env current at the call, after refusing a null path with
 * DAI_E_CANNOT_OPEN.
 */
#include "platform/file.h"

#include "dai/DaiResult.h"
#include "platform/env.h"

namespace dai {

File* File::Open(const char* hostPath, Mode mode, unsigned long* why) {
  if (hostPath == nullptr) {
    if (why != nullptr) *why = DAI_E_CANNOT_OPEN;
    return nullptr;
  }
  return Env::Current()->Open(hostPath, mode, why);
}

}  // namespace dai
