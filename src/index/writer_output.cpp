#include "index/writer_output.h"

#include "dai/DaiResult.h"
#include "platform/alloc.h"
#include "platform/endian.h"

namespace dai {

unsigned long WriterOutput::Open(const char* path) {
  ok_ = false;
  unsigned long why = DAI_OK;
  if (!output_.Open(path, &why)) return why;
  ok_ = true;
  return DAI_OK;
}

bool WriterOutput::Write(const void* data, std::size_t size) {
  if (!ok_) return false;
  if (size == 0) return true;
  File* file = output_.file();
  if (file == nullptr || !file->Write(data, size)) ok_ = false;
  return ok_;
}

bool WriterOutput::Write16(std::uint16_t value) {
  unsigned char bytes[2];
  StoreLE16(bytes, value);
  return Write(bytes, sizeof bytes);
}

bool WriterOutput::Write32(std::uint32_t value) {
  unsigned char bytes[4];
  StoreLE32(bytes, value);
  return Write(bytes, sizeof bytes);
}

unsigned long WriterOutput::Commit() {
  if (!ok_) {
    output_.Abort();
    return DAI_E_CANNOT_OPEN;
  }
  ok_ = false;
  return output_.Commit() ? DAI_OK : DAI_E_CANNOT_OPEN;
}

}  // namespace dai
