// daitool dump FILE [--json]: a binary index's tables and entries decoded,
// with offsets; or a text index's sections as each of the two readers sees
// them (a load out of a pack, and conversion), with line numbers.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "binary_model.h"
#include "dai/DaiResult.h"
#include "digest.h"
#include "hash/name_hash.h"
#include "index/binary_format.h"
#include "inputs.h"
#include "pack_file.h"
#include "text_model.h"
#include "tool.h"

namespace daitool {
namespace {

// What the command line asks for. CLI11 fills the fields while parsing, after AddDumpCommand has
// returned, and DumpMember works on an altered copy.
struct Options {
  std::string file;
  std::string member;  // with a pack as FILE: the member to dump
  std::string name;    // --name: the pack name hosts pass
  bool json = false;
  bool text = false;
  // At most one of text and binary is set, since the two flags exclude each other. With both
  // false, DumpBytes decides from the name and the bytes.
  bool binary = false;
  std::string key;
  // Tells a key that was given from none without looking at the string: DumpBinary falls back to
  // the stem of the file only while this is false.
  bool keyGiven = false;
  int codePage = -1;
};

// ---------------------------------------------------------------------------
// Text

// For each item (an entry, a section) with a name, a value of the next
// later item of the same name hash, the one look-ups find instead: for an
// entry its number, for a section its header line. Twelve bytes an item, so
// a large index costs little beside its bytes.
class Replacements {
 public:
  // Stands for "no replacement". It shares the range of the values, so no entry number or header
  // line may reach it.
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Adds item i, whose name hashes to hash; items come in order.
  void Add(std::size_t i, std::uint32_t hash, std::uint32_t value) {
    // The item's number is stored rather than implied by its position, because callers may leave
    // numbers out: ReadReplacements adds nothing for an entry whose name cannot be decoded.
    items_.push_back({hash, static_cast<std::uint32_t>(i), value});
  }
  // Once every item is added: gives each item the value of its replacement.
  void Finish() {
    // Brings items of one hash together, in item order within the hash. The index has to be part
    // of the comparison, as std::sort does not keep equal elements in their old order.
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
      return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
    });
    for (std::size_t j = 0; j < items_.size(); ++j) {
      const bool next = j + 1 < items_.size() && items_[j + 1].hash == items_[j].hash;
      items_[j].value = next ? items_[j + 1].value : kNone;
    }
    // Puts the items back in item order, which lets Of answer with a cursor that moves forward
    // instead of a search for each item.
    std::sort(items_.begin(), items_.end(),
              [](const Item& a, const Item& b) { return a.index < b.index; });
  }
  // The value of item i's replacement, or kNone; asked in item order.
  std::uint32_t Of(std::size_t i) {
    while (next_ < items_.size() && items_[next_].index < i) ++next_;
    // The cursor may have stopped at a later item when i was never added. The index test then
    // gives kNone and leaves that later item in place for its own turn.
    return next_ < items_.size() && items_[next_].index == i ? items_[next_].value : kNone;
  }

 private:
  struct Item {
    std::uint32_t hash;
    std::uint32_t index;
    // The item's own value until Finish has run, its replacement's value after that.
    std::uint32_t value;
  };
  std::vector<Item> items_;
  // Position of Of's cursor. It is never set back, so one object serves a single walk in rising
  // item order; asking for an earlier item after a later one would give kNone.
  std::size_t next_ = 0;
};

// Folds a section into d as dump shows it: its name, header line, and its
// paths with their lines.
void AppendSection(Digest* d, const ModelSection& s) {
  d->Text(s.name);
  d->Number(static_cast<unsigned long>(s.headerLine));
  // The count goes in ahead of the paths, so that the digest also covers where one section's
  // frames end and the next section's name begins.
  d->Number(s.frames.size());
  for (const ModelFrame& f : s.frames) {
    d->Text(f.path);
    d->Number(static_cast<unsigned long>(f.pathLine));
  }
}

// One reading, walked once for what its sections are shown with: their
// count and which ones look-ups pass over.
struct ReadingSummary {
  ModelReading reading;  // without its sections
  std::size_t sections = 0;
  Replacements replaced;
};

// Reads bytes with one of the two readers, the pack loader or the converter's, and takes each
// section as it is handed over, so that the sections need not be held together in memory. What is
// left is the result, the count, the replacements and, in form, a digest to compare the readings
// by.
ReadingSummary Summarize(const std::string& bytes, bool pack, Digest* form) {
  ReadingSummary sum;
  auto each = [&](const ModelSection& s, bool) {
    // Pairing goes by hash alone, so two different names with the same hash count as replacing one
    // another too. The running count serves as the item number and must match the numbering in
    // EachSection.
    sum.replaced.Add(sum.sections, dai::NameHash(s.name.c_str()),
                     static_cast<std::uint32_t>(s.headerLine));
    AppendSection(form, s);
    ++sum.sections;
  };
  sum.reading = pack ? ModelPackLoader(bytes, each) : ModelPlainReader(bytes, each);
  // Has to follow the reader, which delivers the last section only during the call above; Of gives
  // replacements only after this.
  sum.replaced.Finish();
  return sum;
}

// Walks one reading again, handing out each section with its number, whether
// it failed, and the header line of the section look-ups find instead (0 for
// none).
void EachSection(const std::string& bytes, bool pack, ReadingSummary* sum,
                 const std::function<void(std::size_t, const ModelSection&, bool, long)>& f) {
  // Counts sections the way Summarize did. The numbers fit only if bytes and pack are the same as
  // in the call that filled sum.
  std::size_t i = 0;
  auto each = [&](const ModelSection& s, bool failing) {
    // Moves the cursor inside sum, which is why sum is not const and why one summary is good for
    // one walk.
    const std::uint32_t by = sum->replaced.Of(i);
    f(i, s, failing, by == Replacements::kNone ? 0 : static_cast<long>(by));
    ++i;
  };
  if (pack) {
    ModelPackLoader(bytes, each);
  } else {
    ModelPlainReader(bytes, each);
  }
}

// Writes one reading as text. The sections come from a fresh walk, while the outcome printed at
// the end comes from the summary made earlier.
void PrintReading(const char* title, const std::string& bytes, bool pack, ReadingSummary* sum) {
  std::printf("%s:\n", title);
  const ModelReading& r = sum->reading;
  EachSection(bytes, pack, sum,
              [](std::size_t, const ModelSection& s, bool failing, long replaced) {
                std::printf("  [%s]  line %ld, %zu frame%s", s.name.c_str(), s.headerLine,
                            s.frames.size(), s.frames.size() == 1 ? "" : "s");
                if (failing) std::printf(" (incomplete)");
                if (replaced != 0) {
                  std::printf(" (look-ups find the section at line %ld)", replaced);
                }
                std::printf("\n");
                for (std::size_t k = 0; k < s.frames.size(); ++k) {
                  std::printf("    %3zu  %s  (line %ld)\n", k, s.frames[k].path.c_str(),
                              s.frames[k].pathLine);
                }
              });
  // A reading that failed before its first section gets the failure line below instead, so that an
  // error is not shown as an empty file.
  if (sum->sections == 0 && r.code == 0) std::printf("  no sections\n");
  if (r.code != 0) {
    // failLine can be 0, when there is no line to name for the failure itself; the header line of
    // the section then stands in for it.
    std::printf("  fails at line %ld: %s\n", r.failLine != 0 ? r.failLine : r.failHeaderLine,
                CodeText(r.code).c_str());
  }
}

// The same content as PrintReading, as one JSON object. The result comes ahead of the sections,
// which is possible because the summary walk has already reached the end of the input.
void JsonReading(Json& j, const std::string& bytes, bool pack, ReadingSummary* sum) {
  const ModelReading& r = sum->reading;
  j.BeginObject();
  j.Field("result", r.code);
  if (r.code != 0) {
    j.Key("error").BeginObject();
    j.Field("code", r.code).Field("meaning", DaiResultText(r.code));
    // For conversion, errorLine is a count of words, not a line: convert looks up word 5 in
    // countedWordLines[4] to find its line. The field named line holds the real line number.
    j.Field("errorLine", r.errorLine)
        .Field("line", r.failLine)
        .Field("headerLine", r.failHeaderLine);
    j.EndObject();
  }
  j.Key("sections").BeginArray();
  EachSection(bytes, pack, sum,
              [&j](std::size_t, const ModelSection& s, bool failing, long replaced) {
                j.BeginObject();
                // frameCount is the number the section declares, frames the ones actually read, so
                // the two can differ where complete is false. The text form prints the number
                // read.
                j.Field("name", s.name).Field("line", s.headerLine).Field("frameCount", s.declared);
                j.Field("complete", !failing);
                // The key is written for every section, with null for no replacement, so that a
                // consumer need not test whether it is there.
                j.Key("replacedBy");
                if (replaced != 0) {
                  j.Number(replaced);
                } else {
                  j.Null();
                }
                j.Key("frames").BeginArray();
                for (const ModelFrame& f : s.frames) {
                  j.BeginObject().Field("path", f.path).Field("line", f.pathLine).EndObject();
                }
                j.EndArray();
                j.EndObject();
              });
  j.EndArray();
  j.EndObject();
}

// Each reader's reading is walked once to compare and summarize it, then
// again as it is written out, so the dump streams.
int DumpText(const Options& o, const std::string& bytes) {
  bool agree = false;
  ReadingSummary pack;
  ReadingSummary plain;
  {
    // The digests are needed only for the comparison, so they end with this block.
    Digest packDigest;
    Digest plainDigest;
    pack = Summarize(bytes, true, &packDigest);
    plain = Summarize(bytes, false, &plainDigest);
    // The result code is not part of the digest and is compared on its own: two readers that hand
    // out the same sections still disagree when one of them then fails.
    agree = pack.reading.code == plain.reading.code && pack.sections == plain.sections &&
            packDigest == plainDigest;
  }
  if (o.json) {
    // JSON carries both readings even when they agree, so its shape does not depend on the input.
    Json j(stdout);
    j.BeginObject().Field("file", o.file).Field("kind", "text");
    j.Field("readersAgree", agree);
    j.Key("packLoad");
    JsonReading(j, bytes, true, &pack);
    j.Key("conversion");
    JsonReading(j, bytes, false, &plain);
    j.EndObject();
    j.End();
  } else {
    std::printf("%s: text index\n", o.file.c_str());
    if (agree) {
      // One walk is enough here, since equal digests mean both readers gave the same names, paths
      // and lines.
      PrintReading("as both readers see it (a load out of a pack, and conversion)", bytes, true,
                   &pack);
    } else {
      PrintReading("as a load out of a pack sees it", bytes, true, &pack);
      PrintReading("as conversion sees it", bytes, false, &plain);
      std::printf("the readers differ: run 'daitool check %s'\n", o.file.c_str());
    }
  }
  const ModelReading& packReading = pack.reading;
  const ModelReading& plainReading = plain.reading;
  // Each reader's failure is reported on its own after the dump, so a mistake that stops both
  // gives two errors. Either one makes the exit status a failure.
  int status = kExitOk;
  if (packReading.code != 0) {
    Error(AtLine(o.file,
                 packReading.failLine != 0 ? packReading.failLine : packReading.failHeaderLine),
          "a load out of a pack fails: " + CodeText(packReading.code));
    status = kExitFailed;
  }
  if (plainReading.code != 0) {
    Error(AtLine(o.file,
                 plainReading.failLine != 0 ? plainReading.failLine : plainReading.failHeaderLine),
          "conversion fails: " + CodeText(plainReading.code));
    status = kExitFailed;
  }
  return status;
}

// ---------------------------------------------------------------------------
// Binary

std::string Char(char c) {
  // Where char is signed, the byte 0xE9 would be passed on as -23 and formatted as FFFFFFE9.
  // Through unsigned char it comes out as 0xE9.
  const unsigned char u = static_cast<unsigned char>(c);
  // Printable ASCII, 0x20 to 0x7E, is shown in quotes; 0x7F is a control character and goes to the
  // hex form.
  if (u >= 0x20 && u < 0x7F) return std::string("'") + c + "'";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", u);
  return hex;
}

// Walks the entries once to pair each with its replacement; index then holds
// the header, tables and where the entries end, though no entries.
void ReadReplacements(const std::string& bytes, const std::string& key, BinIndex* index,
                      Replacements* replaced) {
  std::string name;
  // The callback decodes names through the same index the parser is filling. This works because
  // the string tables come before the entries and are complete when the first entry is handed out.
  ParseBinaryIndex(bytes, key, index, [&](std::size_t i, const BinEntry& e) {
    // An entry without a readable name has no hash to pair by. It is left out, and Of later
    // answers kNone for its number.
    if (DecodeEntryName(*index, e, 256, &name) == DAI_OK) {
      replaced->Add(i, dai::NameHash(name.c_str()), static_cast<std::uint32_t>(i));
    }
  });
  replaced->Finish();
}

// Entries are decoded as they are written out (names as the loader does,
// paths as a look-up does: 256 bytes each), so the dump streams.
int DumpBinary(const Options& o, const std::string& bytes) {
  // A key that was given wins. Otherwise the stem of the file is used, which is right only while
  // the file has the stem it was written under.
  const std::string key = o.keyGiven ? o.key : FrameCountKeyOf(o.file);
  BinIndex index;
  Replacements replaced;
  // This pass has to come first: the header, the tables, the entry count and the replacements are
  // all written out before or along with the entries.
  ReadReplacements(bytes, key, &index, &replaced);
  int status = kExitOk;
  // Kept apart from index, so that the tables the callbacks decode with are not being rewritten by
  // the parse that calls them.
  BinIndex walk;  // a second parse, for the entries
  std::string name;
  std::string path;

  if (o.json) {
    Json j(stdout);
    j.BeginObject().Field("file", o.file).Field("kind", "binary");
    j.Field("version", static_cast<unsigned long>(index.version)).Field("frameCountKey", index.key);
    auto table = [&j](const char* title, const std::vector<BinString>& strings) {
      j.Key(title).BeginArray();
      for (const BinString& s : strings) {
        j.BeginObject().Field("text", s.text).Field("offset", s.offset).EndObject();
      }
      j.EndArray();
    };
    table("directories", index.directories);
    table("extensions", index.extensions);
    table("stems", index.stems);
    j.Field("entryCount", static_cast<unsigned long>(index.entryCount));
    j.Key("entries").BeginArray();
    ParseBinaryIndex(bytes, key, &walk, [&](std::size_t i, const BinEntry& e) {
      const unsigned long nameCode = DecodeEntryName(index, e, 256, &name);
      j.BeginObject();
      j.Field("offset", e.offset);
      j.Key("name");
      if (nameCode == DAI_OK) {
        j.String(name);
      } else {
        // An undecodable name stays in the output as null with its code beside it, and the raw
        // indices that follow show what was stored.
        j.Null();
        j.Field("nameError", nameCode);
      }
      j.Field("stemIndex", static_cast<unsigned>(e.stemIndex));
      // The inner cast keeps the byte value: where char is signed, 0xE9 converted straight to
      // unsigned would be written as 4294967273 instead of 233.
      j.Field("firstTail", static_cast<unsigned>(static_cast<unsigned char>(e.firstTail)));
      j.Field("secondTail", static_cast<unsigned>(static_cast<unsigned char>(e.secondTail)));
      j.Field("frameCount", static_cast<unsigned>(e.frameCount));
      j.Key("replacedBy");
      // Asked once for each entry, in rising order, as the cursor in replaced needs. Only one of
      // the JSON and text branches runs, and the error pass at the end does not ask.
      const std::uint32_t by = replaced.Of(i);
      if (by != Replacements::kNone) {
        j.Number(static_cast<long long>(by));
      } else {
        j.Null();
      }
      j.Key("frames").BeginArray();
      for (std::size_t k = 0; k < e.frames.size(); ++k) {
        const dai::FrameRef& r = e.frames[k].ref;
        const unsigned long code = DecodeFrame(index, e.frames[k], 256, &path);
        j.BeginObject();
        j.Key("path");
        if (code == DAI_OK) {
          j.String(path);
        } else {
          j.Null();
          j.Field("error", code);
        }
        // Offset and raw indices are written whether or not the path decodes, so an index outside
        // its table can be seen next to the error code.
        j.Field("offset", e.frames[k].offset);
        j.Field("directory", static_cast<unsigned>(r.directoryIndex));
        j.Field("extension", static_cast<unsigned>(r.extensionIndex));
        j.Field("stemIndex", static_cast<unsigned>(r.stemIndex));
        j.Field("firstTail", static_cast<unsigned>(static_cast<unsigned char>(r.firstTail)));
        j.Field("secondTail", static_cast<unsigned>(static_cast<unsigned char>(r.secondTail)));
        j.EndObject();
      }
      j.EndArray();
      j.EndObject();
    });
    j.EndArray();
    // This key is present only for a file that is cut off, while trailingBytes is written every
    // time.
    if (!index.truncatedIn.empty()) {
      j.Key("truncated")
          .BeginObject()
          .Field("in", index.truncatedIn)
          .Field("offset", index.truncatedAt)
          .EndObject();
    }
    j.Field("trailingBytes", index.trailing);
    j.EndObject();
    j.End();
  } else {
    std::printf("%s: binary index, version %lu, frame counts keyed by %s\n", o.file.c_str(),
                static_cast<unsigned long>(index.version), Quoted(index.key).c_str());
    auto table = [](const char* title, const std::vector<BinString>& strings) {
      std::printf("%s (%zu):\n", title, strings.size());
      for (std::size_t i = 0; i < strings.size(); ++i) {
        std::printf("  %5zu  %s\n", i, Quoted(strings[i].text).c_str());
      }
    };
    table("directories", index.directories);
    table("extensions", index.extensions);
    table("stems", index.stems);
    std::printf("entries (%lu):\n", static_cast<unsigned long>(index.entryCount));
    ParseBinaryIndex(bytes, key, &walk, [&](std::size_t i, const BinEntry& e) {
      const unsigned long nameCode = DecodeEntryName(index, e, 256, &name);
      const std::string shown =
          nameCode == DAI_OK ? "[" + name + "]" : "<name: " + CodeText(nameCode) + ">";
      std::string coding;
      // Two stemIndex values are markers rather than positions in the stem table, so they must be
      // tested before the number is shown as a stem. Longer names are split before their last two
      // characters: "hero" is stem "he" with the tails r and o.
      if (e.stemIndex == dai::kOneCharName) {
        coding = "one-character name";
      } else if (e.stemIndex == dai::kTwoCharName) {
        coding = "two-character name";
      } else {
        coding = "stem " + std::to_string(e.stemIndex) + " + " + Char(e.firstTail) + " " +
                 Char(e.secondTail);
      }
      std::printf("  %5zu  %s  %u frame%s  (offset %llu; %s)", i, shown.c_str(), e.frameCount,
                  e.frameCount == 1 ? "" : "s", static_cast<unsigned long long>(e.offset),
                  coding.c_str());
      const std::uint32_t by = replaced.Of(i);
      if (by != Replacements::kNone) {
        std::printf(" (look-ups find entry %lld)", static_cast<long long>(by));
      }
      std::printf("\n");
      for (std::size_t k = 0; k < e.frames.size(); ++k) {
        const unsigned long code = DecodeFrame(index, e.frames[k], 256, &path);
        if (code == DAI_OK) {
          std::printf("         %3zu  %s\n", k, path.c_str());
        } else {
          const dai::FrameRef& r = e.frames[k].ref;
          std::printf("         %3zu  <%s; directory %u, extension %u, stem %u>\n", k,
                      CodeText(code).c_str(), r.directoryIndex, r.extensionIndex, r.stemIndex);
        }
      }
    });
  }

  // A file that ends inside the header may not have its version read, so it is left to the
  // truncation error below.
  if (index.version != 2006 && index.truncatedIn != "the header") {
    Error(AtOffset(o.file, 8), "version " + std::to_string(index.version) +
                                   ": readers refuse it (" + CodeText(DAI_E_WRONG_VERSION) + ")");
    status = kExitFailed;
  }
  // Problems are found in a pass of their own, after the dump is written, so that they do not
  // break into the listing. The reset gives the parse an empty index to start from.
  walk = BinIndex();
  ParseBinaryIndex(bytes, key, &walk, [&](std::size_t i, const BinEntry& e) {
    const unsigned long nameCode = DecodeEntryName(index, e, 256, &name);
    if (nameCode != DAI_OK) {
      // The name's fields begin one byte into the entry: an entry at offset 100 is reported at
      // 101.
      Error(AtOffset(o.file, e.offset + 1), "entry " + std::to_string(i) +
                                                ": the name cannot be decoded, so a load out of a "
                                                "pack fails: " +
                                                CodeText(nameCode));
      status = kExitFailed;
    }
    // Runs for an entry with a bad name as well, so one dump reports every undecodable frame that
    // was parsed.
    for (std::size_t k = 0; k < e.frames.size(); ++k) {
      const unsigned long code = DecodeFrame(index, e.frames[k], 256, &path);
      if (code == DAI_OK) continue;
      Error(AtOffset(o.file, e.frames[k].offset),
            "entry " + std::to_string(i) + ", frame " + std::to_string(k) +
                ": a look-up cannot decode the path: " + CodeText(code));
      status = kExitFailed;
    }
  });
  // A wrong key gives wrong frame counts, and a count that is too high makes the parser run over
  // the following entries and off the end. That is why the message for a cut-off file points to
  // --key.
  if (!index.truncatedIn.empty()) {
    Error(AtOffset(o.file, index.truncatedAt),
          "the file ends inside " + index.truncatedIn + " (frame counts were read with the key " +
              Quoted(index.key) +
              "; a file renamed since it was written reads wrong counts: "
              "give its original stem with --key)");
    status = kExitFailed;
  } else if (index.trailing > 0) {
    // Spare bytes do not stop the entries from being read, so this is a warning and leaves the
    // exit status as it is.
    Warning(AtOffset(o.file, index.end),
            std::to_string(index.trailing) + " bytes after the last entry are never read");
  }
  return status;
}

// Dumps bytes as the kind forced, else the kind name (file's extension)
// says, else the kind the bytes show; a name and bytes that disagree are
// refused.
int DumpBytes(const Options& o, const std::string& name, const std::string& bytes) {
  const FileKind byBytes = KindOfBytes(bytes);
  // A forced kind comes before the checks below, so it also overrides a name that disagrees and
  // bytes that look like a pack.
  if (o.binary || o.text) return o.binary ? DumpBinary(o, bytes) : DumpText(o, bytes);
  bool known = false;
  const FileKind byName = KindOfName(name, &known);
  // Tested ahead of the name, so that a pack gets the advice to name a member rather than a
  // message about its extension.
  if (byBytes == FileKind::kPackData || byBytes == FileKind::kPackIndex) {
    Error(o.file, "this is " + KindText(byBytes) +
                      ", not an index file: give the member to dump after it "
                      "('daitool dump PACK.mpq MEMBER')");
    return kExitFailed;
  }
  // With an extension that says nothing, known stays false and the bytes decide alone. A hero.ani
  // that holds a binary index is refused here, with --binary as the way to read it.
  if (known && byName != byBytes) {
    Error(o.file, "this is " + KindText(byBytes) + ", though its name says " + KindText(byName) +
                      ": give " + (byBytes == FileKind::kText ? "--text" : "--binary") +
                      " to read it so");
    return kExitFailed;
  }
  return byBytes == FileKind::kBinaryIndex ? DumpBinary(o, bytes) : DumpText(o, bytes);
}

// dump PACK.mpq MEMBER: the member's bytes as hosts read them.
int DumpMember(const Options& o) {
  PackFiles pack;
  if (!OpenPackFiles(o.file, &pack)) {
    // indexPath may still be empty when opening fails; the name as typed is then the best one to
    // report.
    const std::string index = pack.indexPath.empty() ? o.file : pack.indexPath;
    Error(index, "cannot open the pack's index file: " + WhyCannotRead(index));
    return kExitFailed;
  }
  // Only a warning: the look-up goes on even if the pack would not open under the chosen name.
  WarnIfNotOpening(pack, o.file, ChoosePackName(o.file, o.name, pack).name);
  // Members are found by the hash of their path, so the message for a missing one gives the hash
  // as well.
  const std::uint32_t hash = dai::NameHash(o.member.c_str());
  const PackEntry* entry = FindEntry(pack, hash);
  if (entry == nullptr) {
    Error(o.file, "no member " + Quoted(o.member) + " (hash " + Hex32(hash) +
                      "); 'daitool list' shows the members");
    return kExitFailed;
  }
  std::string bytes;
  std::string error;
  if (!ReadMemberBytes(pack, *entry, &bytes, &error)) {
    // The text from ReadMemberBytes is printed as it stands, with only the member's name added.
    std::fprintf(stderr, "%s (member %s)\n", error.c_str(), Quoted(o.member).c_str());
    return kExitFailed;
  }
  // Messages should name both the pack and the member, as in build/hero.mpq:ani\hero.inx, and o is
  // const, so a copy is changed.
  Options m = o;
  m.file = o.file + ":" + o.member;
  // The key has to be settled here from the member's own path. Otherwise DumpBinary would derive
  // it from the joined name in m.file. A key from --key is kept.
  if (!m.keyGiven) {
    m.key = FrameCountKeyOf(o.member);
    m.keyGiven = true;
  }
  return DumpBytes(m, o.member, bytes);
}

// Chooses between a member of a pack and a file by itself. An empty MEMBER counts as none given.
int RunDump(const Options& o) {
  // Comes first, ahead of any use of the names and paths the user typed.
  ApplyCodePage(o.codePage);
  if (!o.member.empty()) {
    // Thrown as a usage error, not returned as a failed dump, because the arguments do not fit
    // together and nothing has been read yet.
    if (!HasPackExtension(o.file)) {
      throw UsageError{"with MEMBER, FILE " + Quoted(o.file) + " must be a pack (.mpq)"};
    }
    return DumpMember(o);
  }
  std::string bytes;
  if (!ReadWholeFile(o.file, &bytes)) {
    Error(o.file, "cannot read the file: " + WhyCannotRead(o.file));
    return kExitFailed;
  }
  return DumpBytes(o, o.file, bytes);
}

}  // namespace

// Declares the subcommand and returns it with the function that runs it. Parsing happens later, so
// nothing here may depend on option values.
Command AddDumpCommand(CLI::App& tool) {
  // CLI11 keeps references to these fields and writes to them after this function has returned.
  // Shared ownership, held by the callbacks that capture o, keeps them alive until the command has
  // run.
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand(
      "dump",
      "Show an index file decoded: a binary index's tables and entries, or a text "
      "index's sections as each reader sees them");
  app->add_option("FILE", o->file,
                  "A text (.ani) or binary (.inx, .dai) index file, or a pack (.mpq) "
                  "holding MEMBER")
      ->required();
  app->add_option("MEMBER", o->member,
                  "With a pack as FILE: the index member to dump, its path as packed");
  app->add_option("--name", o->name,
                  "With a pack: the pack name hosts pass (a pack made under another name is "
                  "warned about); default: FILE, or the spelling of it that opens the pack");
  app->add_flag("--json", o->json, "Write the dump as JSON");
  CLI::Option* text = app->add_flag("--text", o->text, "Read FILE as a text index");
  CLI::Option* binary = app->add_flag("--binary", o->binary, "Read FILE as a binary index");
  // Giving both flags fails while parsing, so DumpBytes can test binary first without ignoring
  // text.
  text->excludes(binary);
  // The callback runs when the option is parsed and records that a key was given. Without it
  // DumpBinary would use the file's stem and ignore the key.
  app->add_option("--key", o->key,
                  "Binary: unscramble frame counts with this stem instead of FILE's own (a "
                  "binary index keys its frame counts by the stem it was written under)")
      ->each([o](const std::string&) { o->keyGiven = true; });
  AddCodePageOption(app, &o->codePage);
  app->footer(
      "The kind is taken from the first bytes; a name that says the other kind (.ani text;\n"
      ".inx, .dai binary) is refused unless --text or --binary is given. Problems\n"
      "(undecodable entries, a cut-off file, a reader that fails) are reported on standard\n"
      "error with their offset or line; the exit status is then 1.\n"
      "Examples:\n"
      "  daitool dump build/hero.inx\n"
      "  daitool dump examples/data/ani/hero.ani --json\n"
      "  daitool dump build/hero.mpq 'ani\\hero.inx'          (a member, as hosts read it)");
  // Captures the pointer by value, so the function reads the options as they stand when it is
  // called, after parsing.
  return Command{app, [o] { return RunDump(*o); }};
}

}  // namespace daitool
