// Decoding of entry names and frame paths out of the tables of a binary index.
//
// Both decoders run their tests in a fixed order, so a record that is wrong in
// several ways always reports the same code, and they write nothing into the
// destination until every test has passed.
#include <cstring>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/name_decode.h"
#include "platform/word_bytes.h"

namespace dai {
namespace {

// The size of the work area a frame's file name is decoded in: a name that
// does not fit it fails with 16.
constexpr std::size_t kNameWorkArea = 512;

}  // namespace

unsigned long DecodeFramePath(const CompactIndex* compact, const FrameRef& frameRef,
                              char* destination, std::size_t capacity) {
  std::size_t length = 0;
  return DecodeFramePath(compact, frameRef, destination, capacity, &length);
}

unsigned long DecodeFramePath(const CompactIndex* compact, const FrameRef& frameRef,
                              char* destination, std::size_t capacity, std::size_t* length) {
  if (destination == nullptr) return DAI_E_GENERAL;
  if (compact == nullptr) return DAI_E_GENERAL;
  // The extension test comes first: a record with both indices out of range
  // reports the extension.
  if (frameRef.extensionIndex >= compact->extensions.Count()) return DAI_E_BAD_EXTENSION;
  if (frameRef.directoryIndex >= compact->directories.Count()) return DAI_E_BAD_DIRECTORY;
  const char* extension = compact->extensions.Get(frameRef.extensionIndex);
  if (extension == nullptr) return DAI_E_GENERAL;
  const char* directory = compact->directories.Get(frameRef.directoryIndex);
  if (directory == nullptr) return DAI_E_GENERAL;

  // The file name, found as DecodeName would write it into a work area of
  // kNameWorkArea bytes (same tests, same codes), but copied straight into
  // destination: the stem, if any, then the tail characters up to the first
  // NUL one.
  const char* stemText = "";
  std::size_t stemLength = 0;
  char tails[2] = {frameRef.firstTail, frameRef.secondTail};
  std::size_t tailLength = 2;
  if (frameRef.stemIndex == kOneCharName) {
    tailLength = 1;
  } else if (frameRef.stemIndex != kTwoCharName) {
    if (frameRef.stemIndex >= compact->stems.Count()) return DAI_E_BAD_STEM;
    stemText = compact->stems.Get(frameRef.stemIndex);
    if (stemText == nullptr) return DAI_E_GENERAL;
    stemLength = compact->stems.Length(frameRef.stemIndex);
    if (kNameWorkArea < stemLength + 3) return DAI_E_BUFFER_TOO_SMALL;
  }
  if (tails[0] == '\0') {
    tailLength = 0;
  } else if (tailLength == 2 && tails[1] == '\0') {
    tailLength = 1;
  }

  const std::size_t directoryLength = compact->directories.Length(frameRef.directoryIndex);
  const std::size_t nameLength = stemLength + tailLength;
  const std::size_t extensionLength = compact->extensions.Length(frameRef.extensionIndex);
  if (capacity < directoryLength + nameLength + extensionLength + 1) {
    return DAI_E_BUFFER_TOO_SMALL;
  }
  char* out = destination;
  CopyShortBytes(out, directory, directoryLength);
  out += directoryLength;
  CopyShortBytes(out, stemText, stemLength);
  out += stemLength;
  CopyShortBytes(out, tails, tailLength);
  out += tailLength;
  CopyShortBytes(out, extension, extensionLength);
  out[extensionLength] = '\0';
  *length = directoryLength + nameLength + extensionLength;
  return DAI_OK;
}

}  // namespace dai
