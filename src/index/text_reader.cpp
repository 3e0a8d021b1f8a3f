// The readings of the text index form (".ANI"):
//
//   LoadAni      a pack member, line by line as ReadMemberLine delivers the
//                lines (bounded at the member's end), into aniTable; a
//                repeated section name replaces the earlier frame list
//   the conversion's reading (ReadAniTextAndWriteDai, plain_conversion.*)
//                a plain file, word by word; every section is kept, repeated
//                names included
//
// A section is a header "[name]", the line or words "FrameAmount=N" and N
// entries "Frame<k>=<path>" for k = 0 .. N-1. The header is found with the
// scan "[%s" (the name ends at the first ']'), the count with
// "FrameAmount=%d\n" and entry k with "Frame<k>=%s\n", a pattern of its own for
// every k so that the entry must carry exactly the number k (text_scanner.h
// has the rules of the scans). Both readers count the lines (words) their search for
// headers takes; after a failure in a section errorLine holds the count,
// which is then the position of the failing section's header.
//
// Limits. The scans never write beyond their buffers, and text that does not
// fit is never cut or carried over into the next item; the section fails
// instead, with errorLine set:
//   - a section name (the text between '[' and the first ']') longer than
//     259 characters: 6, as for a header without ']';
//   - a frame path longer than 259 characters: 9;
//   - the plain file's reading, a header word longer than 1023 characters whose name is
//     fine: 7, since the rest of that word stands where the frame count is
//     due. An over-long word that is no header is skipped whole and counted
//     once, so its excess never turns into a header;
//   - a frame count that does not fit a signed 32-bit number: 8, as for any
//     count outside 0 to 255.
// LoadAni gets a line longer than 1022 characters in pieces from the line
// read, each piece a line of its own.
//
// An allocation that fails gives 2 with the object cleared; once the scan has
// begun errorLine is set as for the other failures of a section.
//
// The plain file is read through the binary file layer, in binary form on
// every platform. A text-mode read on Windows would turn each CR LF into LF,
// but that cannot change what the scans find: CR and LF are both whitespace,
// the CR that goes always stands next to the LF that stays, and no scan
// depends on how much whitespace there is, only on where it is. It reads the
// whole file into one buffer (followed by the scanner's padding, so that
// its scans can read whole blocks) and closes the file before it scans; a
// read that fails before the file's size is reached gives 5 (object cleared,
// errorLine unchanged). LoadAni likewise gives 5 when a line of the member
// cannot be read although its bytes are there (ReadMemberLine's readFailed):
// the table would otherwise hold only the sections before the failed read.
//
// The name buffers are local to each call. The plain file's reading looks at
// the words and paths where they lie in the text.
//
// The scans themselves are in text_scan.*; ReadAniTextAndWriteDai
// (plain_conversion.*) runs the word-by-word scan with a sink of its own.
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "dai/DaiResult.h"
#include "hash/name_hash.h"
#include "index/index_file.h"
#include "index/text_scan.h"
#include "index/text_scanner.h"
#include "pack/member_read.h"
#include "pack/pack_cache.h"
#include "platform/file.h"

namespace dai {

namespace {

// LoadAni's sink: each section's frames into the table under its name's
// hash; a name already there has its list replaced.
class TableSink {
 public:
  explicit TableSink(AniTable* table) : table_(table) {}
  void Line(const char*, std::size_t, std::uint32_t, const MemberStream&) {}
  void Header(const char*) {}
  void CountRead(unsigned long, std::int32_t) {}
  // Section and Frame return false when the memory cannot be had.
  bool Section(const char* name) {
    if (!table_->Insert(NameHash(name), &list_)) return false;
    list_->Clear();
    return true;
  }
  bool Frame(std::int32_t k, std::int32_t frames, const char* path, std::size_t length,
             const char*) {
    if (k == 0 && !ReserveFrames(*list_, frames, length)) return false;
    return list_->Append(path, length);
  }
  void EndSection() {}

 private:
  AniTable* table_;
  FrameList* list_ = nullptr;
};

}  // namespace

unsigned long CIndexFile::LoadAni(const char* path, const char* packName) {
  Clear();
  if (path == nullptr) return DAI_E_MISSING_ARGUMENT;
  MemberStream member;
  unsigned long why = DAI_E_CANNOT_OPEN;
  if (!OpenMemberStream(path, packName, &member, &why)) return why;
  aniTable = MakeOwned<AniTable>();
  if (!aniTable) return DAI_E_GENERAL;

  // Set once a line of the member could not be read: the member then fails
  // with 5, whatever its cut-off text looked like.
  bool readFailed = false;
  std::int64_t count = 0;
  unsigned long code = DAI_OK;
  TableSink sink(aniTable.get());
  code = ScanMemberLines(member, sink, &count, &readFailed);
  if (code == DAI_OK && !readFailed) return DAI_OK;
  Clear();
  if (readFailed) return DAI_E_CANNOT_OPEN;  // errorLine unchanged
  errorLine = CountForErrorLine(count);
  return code;
}

}  // namespace dai
