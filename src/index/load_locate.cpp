// Loading one index file by its extension, and the look-up of one section.
#include <cstring>

#include "dai/DaiResult.h"
#include "hash/name_hash.h"
#include "index/index_file.h"
#include "index/name_decode.h"
#include "platform/ascii_case.h"

namespace dai {

unsigned long CIndexFile::Load(const char* path, const char* packName) {
  if (path == nullptr) return DAI_E_MISSING_ARGUMENT;
  char extension[kPartCapacity];
  // Comes before the choice of loader because LoadInx needs stem set; an extension refused below
  // still leaves the new directory and stem behind.
  SetIdentity(path, extension);
  AsciiUpper(extension);
  if (std::strcmp(extension, ".INX") == 0) return LoadInx(path, packName);
  if (std::strcmp(extension, ".ANI") == 0) return LoadAni(path, packName);
  return DAI_E_UNSUPPORTED_KIND;
}

unsigned long CIndexFile::Locate(const char* name, IFrameSet* set) {
  if (name == nullptr || set == nullptr) return DAI_E_MISSING_ARGUMENT;
  if (!lookupIndex && !aniTable) return DAI_E_GENERAL;
  const std::uint32_t key = NameHash(name);
  set->Clear();
  // The binary index wins if both tables are present.
  if (lookupIndex) {
    const LookupEntry* entry = lookupIndex->lookup.Find(key);
    if (entry == nullptr) return DAI_E_NOT_FOUND;
    // A section without frames succeeds with the set empty, so null records below count as a
    // failure only when there are frames to read.
    if (entry->frameCount == 0) return DAI_OK;
    const unsigned char* records = lookupIndex->lookup.Records(*entry);
    if (records == nullptr) return DAI_E_GENERAL;
    char path[256];
    for (std::size_t i = 0; i < entry->frameCount; ++i) {
      FrameRef frame;
      // Decoding one record per pass keeps the frames already inserted when a later one fails.
      DecodeFrameRefs(records + i * sizeof(FrameRef), 1, &frame);
      const unsigned long code = DecodeFramePath(lookupIndex.get(), frame, path, sizeof path);
      if (code != DAI_OK) return code;
      set->InsertFrame(path);
    }
    return DAI_OK;
  }
  // With no lookupIndex, the check at the top guarantees aniTable here; its frames go into the set
  // without a decoding step.
  const FrameList* found = aniTable->Find(key);
  if (found == nullptr) return DAI_E_NOT_FOUND;
  const FrameList& frames = *found;
  for (std::size_t i = 0; i < frames.Count(); ++i) set->InsertFrame(frames.Get(i));
  return DAI_OK;
}

}  // namespace dai
