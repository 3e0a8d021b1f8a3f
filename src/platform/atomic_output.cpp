#include "platform/atomic_output.h"

#include "dai/DaiResult.h"
#include "platform/env.h"

namespace dai {

AtomicOutput::~AtomicOutput() { Abort(); }

bool AtomicOutput::Open(const char* targetHostPath, unsigned long* why) {
  unsigned long ignored;
  if (why == nullptr) why = &ignored;
  *why = DAI_E_CANNOT_OPEN;
  Abort();
  if (targetHostPath == nullptr || targetHostPath[0] == '\0') return false;
  Env* env = Env::Current();
  if (!env->Resolve(targetHostPath, target_)) return false;
  if (!env->CanReplace(target_)) return false;
  file_ = env->CreateBeside(target_, temp_, buffer_, sizeof buffer_, why);
  if (file_ == nullptr) {
    temp_[0] = '\0';
    return false;
  }
  env_ = env;
  return true;
}

bool AtomicOutput::Commit() {
  if (file_ == nullptr) return false;
  bool ok = file_->Close();
  delete file_;
  file_ = nullptr;
  if (ok) ok = env_->Replace(temp_, target_);
  if (!ok) env_->Remove(temp_);
  temp_[0] = '\0';
  return ok;
}

void AtomicOutput::Abort() {
  if (file_ != nullptr) {
    delete file_;
    file_ = nullptr;
  }
  if (temp_[0] != '\0') {
    env_->Remove(temp_);
    temp_[0] = '\0';
  }
}

}  // namespace dai
