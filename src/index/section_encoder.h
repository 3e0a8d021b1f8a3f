// The encoding of the sections of a text index file into the tables and
// entries of a conversion index, as the text-to-binary conversion builds it.
//
// The result is exactly that of EncodeName and EncodeFramePath called for
// every section name and frame path in order, only cheaper: a frame path is
// compared with the one before it, so the parts it shares with it (the
// frames of a section mostly share directory, extension and stem) take the
// indices they got there without a table look-up; the parts that are new are
// hashed when the section is split, and their table slots fetched while the
// frames before them are encoded.
#ifndef DAI_INDEX_SECTION_ENCODER_H_
#define DAI_INDEX_SECTION_ENCODER_H_

#include <cstddef>
#include <cstdint>

#include "index/binary_format.h"
#include "index/tables.h"
#include "platform/fast_path.h"
#include "platform/word_bytes.h"

namespace dai {

// Encodes sections one after the other into the tables of compact (which
// keep a hash index). For each section: BeginSection, AddFrame for each of its
// frame paths, then EncodeName, then EncodeFrames, stopping at the first
// failure. Paths hold no NUL, and their text must stay
// where it is until the section is encoded.
class SectionEncoder {
 public:
  explicit SectionEncoder(CompactIndex* compact) : compact_(compact) {}
  SectionEncoder(const SectionEncoder&) = delete;
  SectionEncoder& operator=(const SectionEncoder&) = delete;

  // The next section, named name (nameLength bytes).
  void BeginSection(const char* name, std::size_t nameLength);
  // Its next frame path (length bytes), split ahead of the table work; only
  // reads. Frames beyond kMaxWrittenFrames are counted, not looked at: the
  // section's encoding fails after its name.
  // The length bytes at path hold no NUL (asserted in debug builds).
  void AddFrame(const char* path, std::size_t length);
  // The length of the frame path added last (0 before the first).
  std::size_t PreviousLength() const { return havePrevious_ ? previous_.length : 0; }
  // AddFrame for the PreviousLength() bytes at text when none of them is at
  // or below ' ' (a path as long as the one before, the run of a scan that
  // ends there): true; false, with nothing added, when such a byte is there
  // or the fast way does not apply. Mostly the path differs from the one
  // before only in characters that play no part in a split, and then takes
  // its split without a look at the rest.
  // text must be readable for PreviousLength() bytes (at least 16).
  bool AddFrameLikePrevious(const char* text) {
    // Here the case of most frames; AddFrameLikePreviousAtLength the rest.
    const Previous& before = previous_;
    const std::size_t length = before.length;
    if (!havePrevious_ || frames_ >= static_cast<std::size_t>(kMaxWrittenFrames) ||
        !before.singleByte || length < 16 || length > 64) {
      return false;
    }
    // The last sixteen bytes, which must hold no byte at or below ' ', are
    // looked at byte by byte, as masks. Before them the path mostly equals
    // the one before, and then holds no such byte either (nor did that one).
    const char* prior = before.path;
    const std::size_t tail = length - 16;
    if (AtOrBelowSpaceMask16(text + tail) != 0) return false;
    bool headSame = true;
    if (tail >= 16) {
      headSame = SameBytes(text, prior, tail);
    } else if (tail != 0) {
      // The first sixteen bytes overlap the last: only the first tail count.
      headSame = ((EqualMask16(text, prior) | (0xFFFFu << tail)) & 0xFFFFu) == 0xFFFFu;
    }
    if (headSame && before.key != 0) {
      // Mostly only the stem's two tail characters differ (walk0001 after
      // walk0000), and they could play no part in a split (they are no
      // separator, dot, ':' or byte of 0x80 and above): every part, the
      // stem's string included, is that of the frame before.
      const unsigned differs = ~EqualMask16(text + tail, prior + tail) & 0xFFFFu;
      // The tails within the last sixteen bytes (else this is no such case).
      const unsigned tails =
          before.nameEnd - 2 >= tail ? 3u << (before.nameEnd - 2 - tail) : 0xFFFFu;
      if ((differs & ~tails) == 0 && tails != 0xFFFFu &&
          (differs & SplitMask16(text + tail)) == 0) {
        FrameSplit* out = &splits_[frames_++];
        out->path = text;
        out->nameEnd = before.nameEnd;
        out->sameDir = true;
        out->sameExt = true;
        out->sameStem = true;
        previous_.path = text;
        CountFastPath(FastPath::kFrameLikePrevious);
        return true;
      }
    }
    return AddFrameLikePreviousAtLength(text, headSame);
  }
  // The frames added to the section.
  std::size_t FrameCount() const { return frames_; }

  // EncodeName for the section's name, into entry's name fields.
  unsigned long EncodeName(IndexEntry* entry);
  // EncodeFramePath for each frame of the section (at most kMaxWrittenFrames)
  // in order, into refs[j], its reserved byte 0: 0, or the code of the first
  // that fails (the records from there on as far as it got).
  unsigned long EncodeFrames(FrameRef* refs);

 private:
  // A frame path as AddFrame left it.
  struct FrameSplit {
    const char* path;
    std::size_t length;
    std::size_t drive;    // 0 or 2
    std::size_t lead;     // drive and directory: the directory ends here
    std::size_t nameEnd;  // where the extension begins (length when none)
    bool sameDir;         // the parts equal to those of the frame before
    bool sameExt;
    bool sameStem;          // the stem's string in the stem table (without its tails)
    std::uint32_t dirHash;  // the hashes of the parts that are not
    std::uint32_t stemHash;
  };
  // The frame split last.
  struct Previous {
    const char* path = nullptr;
    std::size_t length = 0;
    std::size_t drive = 0;
    std::size_t lead = 0;
    std::size_t nameEnd = 0;
    std::size_t key = 0;      // length of the stem's string in the stem table, or 0
    bool singleByte = false;  // known to hold no byte of 0x80 and above
  };
  // A string of a table and its index.
  struct Known {
    const char* text = nullptr;
    std::size_t length = 0;
    std::size_t index = 0;
  };

  // tryQuick: try QuickSplit first.
  void SplitFrame(const char* path, std::size_t length, FrameSplit* out, bool tryQuick);
  // SplitFrame for a path as long as the one before, when it can take that
  // one's split; false when it cannot (nothing is then changed).
  bool QuickSplit(const char* path, FrameSplit* out);
  bool TakeMarkedSplit(const char* path, std::uint64_t same, std::uint64_t special,
                       FrameSplit* out);
  // AddFrameLikePrevious for a path of the length before, whose last sixteen
  // bytes hold no byte at or below ' ', and whose start is as before's when
  // headSame, that does not merely differ in the stem's tails.
  bool AddFrameLikePreviousAtLength(const char* text, bool headSame);
  void TakeSplit(const char* path, std::size_t common, std::size_t last, FrameSplit* out);
  unsigned long EncodeFrame(std::size_t j, FrameRef* ref);
  unsigned long Extension(const char* ext, std::size_t length);

  CompactIndex* compact_;
  const char* name_ = nullptr;
  std::size_t nameLength_ = 0;
  std::uint32_t nameHash_ = 0;
  std::size_t frames_ = 0;
  FrameSplit splits_[kMaxWrittenFrames];
  bool havePrevious_ = false;
  Previous previous_;
  // The indices the frame before got.
  std::size_t dirIndex_ = 0;
  std::size_t extIndex_ = 0;
  std::size_t stemIndex_ = 0;
  Known recentExt_[2];
};

}  // namespace dai

#endif  // DAI_INDEX_SECTION_ENCODER_H_
