// Plain copies of the in-memory tables, so the targets can compare what two
// readers (or a reader before and after a conversion) made of the same data.
#ifndef DAI_FUZZ_INDEX_MODEL_H_
#define DAI_FUZZ_INDEX_MODEL_H_

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dai/DaiResult.h"
#include "index/index_file.h"
#include "index/name_decode.h"
#include "support/lookup_entries.h"

namespace dai_fuzz {

struct Section {
  std::string name;
  std::vector<std::string> frames;
  bool operator==(const Section& o) const { return name == o.name && frames == o.frames; }
};

using Sections = std::vector<Section>;

inline std::vector<std::string> FramesOf(const dai::FrameList& list) {
  std::vector<std::string> frames;
  for (std::size_t i = 0; i < list.Count(); ++i) frames.emplace_back(list.Get(i));
  return frames;
}

// The look-up table of a loaded text index: key -> frames.
inline std::map<std::uint32_t, std::vector<std::string>> TableOf(const dai::AniTable& table) {
  std::map<std::uint32_t, std::vector<std::string>> out;
  for (const auto& entry : table) out[entry.hash] = FramesOf(entry.frames);
  return out;
}

// A frame path as the binary form gives it back: without its drive.
inline std::string WithoutDrive(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(2);
  return path;
}

// Decodes the conversion form of a binary index into sections. False when a
// name or a path does not decode (the writer would fail on it).
inline bool DecodeSections(const dai::CompactIndex& compact, Sections* out) {
  out->clear();
  for (const dai::IndexEntry& entry : compact.entries) {
    Section s;
    char name[260];
    if (dai::DecodeName(&compact, name, sizeof name, entry.stemIndex, entry.firstTail,
                        entry.secondTail) != DAI_OK) {
      return false;
    }
    s.name = name;
    if (entry.frames.size() < entry.frameCount) return false;
    for (std::size_t j = 0; j < entry.frameCount; ++j) {
      char path[512];
      if (dai::DecodeFramePath(&compact, entry.frames[j], path, sizeof path) != DAI_OK) {
        return false;
      }
      s.frames.emplace_back(path);
    }
    out->push_back(std::move(s));
  }
  return true;
}

// True when text survives a trip through the text form as one word: not
// empty, at most limit characters, no whitespace, no NUL, no 0x1A (the
// end-of-text mark, where a text file ends).
inline bool IsPlainWord(const std::string& text, std::size_t limit) {
  if (text.empty() || text.size() > limit) return false;
  for (char c : text) {
    if (c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' ||
        c == '\x1A') {
      return false;
    }
  }
  return true;
}

// Everything the four tables of file hold, as text ("" for an empty object),
// so that two objects compare by their contents.
inline std::string Snapshot(const dai::CIndexFile& file) {
  std::string out;
  const auto strings = [&out](const dai::StringTable& table) {
    out += "[";
    for (std::size_t i = 0; i < table.Count(); ++i) out += std::string(table.Get(i)) + "|";
    out += "]";
  };
  const auto entry = [&out](const dai::IndexEntry& e) {
    out += "(" + std::to_string(e.frameCount) + "," + std::to_string(e.stemIndex) + "," +
           std::to_string(static_cast<unsigned char>(e.firstTail)) + "," +
           std::to_string(static_cast<unsigned char>(e.secondTail));
    for (const dai::FrameRef& r : e.frames) {
      out += "," + std::to_string(r.directoryIndex) + "/" + std::to_string(r.extensionIndex) + "/" +
             std::to_string(r.stemIndex) + "/" +
             std::to_string(static_cast<unsigned char>(r.firstTail)) + "/" +
             std::to_string(static_cast<unsigned char>(r.secondTail));
    }
    out += ")";
  };
  const auto compact = [&](const dai::CompactIndex& c) {
    strings(c.directories);
    strings(c.extensions);
    strings(c.stems);
    for (const dai::LookupEntry& e : c.lookup) {
      out += std::to_string(e.hash) + ":";
      entry(dai_test::ToIndexEntry(c.lookup, e));
    }
    for (const dai::IndexEntry& e : c.entries) entry(e);
  };
  if (file.aniTable) {
    out += "aniTable{";
    for (const auto& e : TableOf(*file.aniTable)) {
      out += std::to_string(e.first) + ":";
      for (const std::string& f : e.second) out += f + "|";
    }
    out += "}";
  }
  if (file.lookupIndex) {
    out += "lookupIndex{";
    compact(*file.lookupIndex);
    out += "}";
  }
  if (file.conversionIndex) {
    out += "conversionIndex{";
    compact(*file.conversionIndex);
    out += "}";
  }
  return out;
}

}  // namespace dai_fuzz

#endif  // DAI_FUZZ_INDEX_MODEL_H_
