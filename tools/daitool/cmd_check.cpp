// daitool check FILE.ani: a lint for text index files. It replays both
// readers (text_model.h) and reports, as FILE:LINE: warning|error: ..., where
// a load out of a pack and a conversion would read the file differently,
// what the binary form cannot hold, repeated section names and drive letters
// that the binary form drops. A reader that fails, or a section that cannot
// be converted, is an error; the exit status is 1 when there is one.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dai/DaiResult.h"
#include "hash/name_hash.h"
#include "inputs.h"
#include "platform/path_split.h"
#include "text_model.h"
#include "tool.h"

namespace daitool {
namespace {

constexpr int kExplainsPack = 1;
constexpr int kExplainsPlain = 2;

struct Diagnostic {
  long line = 0;
  bool error = false;
  std::string message;
  int explains = 0;  // which reader's failure this diagnostic accounts for
};

bool IsBlankChar(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && IsBlankChar(s[a])) ++a;
  while (b > a && IsBlankChar(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::string FirstWord(const std::string& s) {
  const std::string t = Trim(s);
  std::size_t end = 0;
  while (end < t.size() && !IsBlankChar(t[end])) ++end;
  return t.substr(0, end);
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// What the reader needed where it failed.
std::string Expected(const ModelReading& r) {
  if (r.code == DAI_E_BAD_HEADER) return "a ']' closing the section name";
  if (r.code == DAI_E_NO_FRAME_COUNT) return "'FrameAmount=N'";
  if (r.code == DAI_E_TOO_MANY_FRAMES) return "a frame count from 0 to 255";
  if (r.code == DAI_E_NO_FRAME_LINE && !r.sections.empty()) {
    return "'Frame" + std::to_string(r.sections.back().frames.size()) + "=PATH'";
  }
  return "more text";
}

const ModelSection* SectionAt(const ModelReading& r, long headerLine) {
  // The readers take sections in the order of the text, so their header
  // lines ascend: a binary search keeps the rules linear in the sections.
  const auto it =
      std::lower_bound(r.sections.begin(), r.sections.end(), headerLine,
                       [](const ModelSection& s, long line) { return s.headerLine < line; });
  return it != r.sections.end() && it->headerLine == headerLine ? &*it : nullptr;
}

class Lint {
 public:
  Lint(const std::string& bytes, bool textOnly)
      : lines_(SplitLines(bytes)),
        pack_(ModelPackLoader(bytes)),
        plain_(ModelPlainReader(bytes)),
        textOnly_(textOnly) {}

  std::vector<Diagnostic> Run() {
    FirstLine();
    PlainOnlyHeaders();
    PackOnlyHeaders();
    NothingAfterEquals();
    TextAfterPaths();
    CommonFailure();
    PackFailure();
    PlainFailure();
    Duplicates();
    if (!textOnly_) BinaryLimits();
    Differences();
    std::stable_sort(out_.begin(), out_.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    return out_;
  }

 private:
  std::string Line(long n) const {
    return n >= 1 && static_cast<std::size_t>(n) <= lines_.size() ? lines_[n - 1] : std::string();
  }
  Diagnostic& Add(long line, bool error, const std::string& message, int explains = 0) {
    out_.push_back(Diagnostic{line, error, message, explains});
    lines_with_diagnostics_.insert(line);
    return out_.back();
  }
  bool Explained(int reader) const {
    for (const Diagnostic& d : out_) {
      if (d.explains & reader) return true;
    }
    return false;
  }
  bool HasDiagnosticIn(long from, long to) const {
    const auto first = lines_with_diagnostics_.lower_bound(from);
    return first != lines_with_diagnostics_.end() && *first <= to;
  }
  // The reader's failure as an error suffix.
  static std::string Consequence(const char* who, const ModelReading& r) {
    return std::string(who) + " fails: " + CodeText(r.code);
  }
  // Marks the diagnostic as the explanation of a reader's failure: it becomes
  // an error and says what the failure is.
  void Explain(Diagnostic* d, int reader) {
    d->explains |= reader;
    d->error = true;
    if (reader == kExplainsPack) d->message += "; " + Consequence("a pack load", pack_);
    if (reader == kExplainsPlain) d->message += "; " + Consequence("conversion", plain_);
  }
  bool PackFailsAt(long line) const { return pack_.code != 0 && pack_.failLine == line; }
  bool PlainFailsAt(long line) const { return plain_.code != 0 && plain_.failLine == line; }

  // The first eight bytes of a member are stored scrambled, and the line
  // read looks for line ends in the stored bytes.
  void FirstLine() {
    if (lines_.empty() || pack_.firstLineLastLine == 0) return;
    const std::string& plainFirst = lines_[0];
    std::string delivered = pack_.firstLine;
    if (delivered.size() >= 2 && delivered.compare(delivered.size() - 2, 2, "\r\n") == 0) {
      delivered.resize(delivered.size() - 2);
    } else if (!delivered.empty() && delivered.back() == '\n') {
      delivered.pop_back();
    }
    if (!delivered.empty() && delivered.back() == '\r') delivered.pop_back();
    if (pack_.firstLineLastLine == 1 && delivered == plainFirst) return;
    std::string message;
    if (pack_.firstLineLastLine > 1) {
      message =
          "line 1 is shorter than 8 characters: in a pack the first eight bytes are "
          "stored scrambled, so a pack load does not see its line end and reads lines 1 "
          "to " +
          std::to_string(pack_.firstLineLastLine) + " as one line";
    } else {
      message =
          "in a pack the first eight bytes are stored scrambled, and one of them is "
          "stored as a line end: a pack load reads line 1 as " +
          Quoted(delivered) + "; change the first eight characters";
    }
    for (const ModelSection& s : plain_.sections) {
      if (s.headerLine <= pack_.firstLineLastLine && SectionAt(pack_, s.headerLine) == nullptr) {
        message += "; a pack load therefore misses section " + Quoted(s.name) + " (line " +
                   std::to_string(s.headerLine) + ")";
      }
    }
    if (pack_.firstLineLastLine > 1)
      message += "; make line 1 at least 8 characters long (a comment will do)";
    Diagnostic& d = Add(1, false, message);
    firstLineReported_ = true;
    if (pack_.code != 0 && (pack_.failHeaderLine <= pack_.firstLineLastLine ||
                            pack_.failLine <= pack_.firstLineLastLine + 1)) {
      Explain(&d, kExplainsPack);
    }
  }

  bool InFirstLine(long line) const {
    return firstLineReported_ && line <= pack_.firstLineLastLine;
  }

  // Headers that only conversion takes.
  void PlainOnlyHeaders() {
    for (const ModelSection& s : plain_.sections) {
      if (SectionAt(pack_, s.headerLine) != nullptr || InFirstLine(s.headerLine)) continue;
      if (pack_.code != 0 && pack_.failLine != 0 && s.headerLine >= pack_.failLine) continue;
      const std::string line = Line(s.headerLine);
      const std::string header = Quoted(s.headerText);
      std::string message;
      if (!line.empty() && line[0] == ';') {
        message = header +
                  " stands in a comment: conversion takes it for the header of "
                  "section " +
                  Quoted(s.name) + ", a pack load skips comment lines";
      } else if (!line.empty() && IsBlankChar(line[0]) && StartsWith(Trim(line), s.headerText)) {
        message = "header " + header +
                  " is preceded by blanks: a pack load does not see it "
                  "(section " +
                  Quoted(s.name) + " is missing there), conversion does";
      } else if (!StartsWith(line, s.headerText)) {
        message = "header " + header +
                  " does not start its line: only conversion takes it "
                  "for a section header";
      } else {
        message = "only conversion takes " + header +
                  " for a section header; a pack load "
                  "reads this line as part of another item";
      }
      Diagnostic& d = Add(s.headerLine, false, message);
      if (plain_.code != 0 && plain_.failHeaderLine == s.headerLine) Explain(&d, kExplainsPlain);
    }
  }

  // Headers that only a pack load takes.
  void PackOnlyHeaders() {
    for (const ModelSection& s : pack_.sections) {
      if (SectionAt(plain_, s.headerLine) != nullptr || InFirstLine(s.headerLine)) continue;
      if (plain_.code != 0 && plain_.failLine != 0 && s.headerLine >= plain_.failLine) continue;
      std::string message;
      if (s.headerText.size() > 1 && IsBlankChar(s.headerText[1])) {
        message = "header " + Quoted(Trim(s.headerText)) +
                  " has a blank after '[': "
                  "conversion does not take it for a header (section " +
                  Quoted(s.name) + " is missing there), a pack load does";
      } else {
        message = "only a pack load takes " + Quoted(Trim(s.headerText)) +
                  " for a section header; conversion reads it as part of another item";
      }
      Diagnostic& d = Add(s.headerLine, false, message);
      if (pack_.code != 0 && pack_.failHeaderLine == s.headerLine) Explain(&d, kExplainsPack);
    }
  }

  // "Frame<k>=" or "FrameAmount=" with nothing after it on the line.
  void NothingAfterEquals() {
    for (const ModelSection& s : plain_.sections) {
      for (std::size_t k = 0; k < s.frames.size(); ++k) {
        const ModelFrame& f = s.frames[k];
        if (f.pathLine == f.entryLine || InFirstLine(f.entryLine)) continue;
        Diagnostic& d =
            Add(f.entryLine, false,
                "nothing after '=' in the entry for frame " + std::to_string(k) + " of section " +
                    Quoted(s.name) + ": conversion takes the next word, " + Quoted(f.path) +
                    " (line " + std::to_string(f.pathLine) + "), as its path");
        if (PackFailsAt(f.entryLine)) Explain(&d, kExplainsPack);
        if (plain_.code != 0 && plain_.failHeaderLine == s.headerLine) Explain(&d, kExplainsPlain);
      }
    }
    if (pack_.code != 0 && !Explained(kExplainsPack) && pack_.failLine != 0) {
      const std::string text = Trim(pack_.failText);
      const bool entry =
          pack_.code == DAI_E_NO_FRAME_LINE &&
          text == "Frame" + std::to_string(pack_.sections.back().frames.size()) + "=";
      const bool count = pack_.code == DAI_E_NO_FRAME_COUNT && text == "FrameAmount=";
      if (entry || count) {
        Diagnostic& d = Add(pack_.failLine, false,
                            "nothing after '=' in " + Quoted(text) + " of section " +
                                Quoted(pack_.sections.back().name));
        Explain(&d, kExplainsPack);
      }
    }
  }

  // Text after a frame path on its line, and paths with blanks in them.
  void TextAfterPaths() {
    for (const ModelSection& s : pack_.sections) {
      for (const ModelFrame& f : s.frames) {
        if (f.rest.empty()) continue;
        // A header after the path is reported as a header conversion alone takes.
        const ModelSection* plainHere = nullptr;
        for (const ModelSection& p : plain_.sections) {
          if (p.headerLine == f.entryLine) plainHere = &p;
        }
        if (plainHere != nullptr) continue;
        std::string message;
        const std::string lastWord = f.rest.substr(
            f.rest.find_last_of(" \t") == std::string::npos ? 0 : f.rest.find_last_of(" \t") + 1);
        const bool pathHasDot = f.path.find('.') != std::string::npos;
        if (!pathHasDot && lastWord.find('.') != std::string::npos && f.rest[0] != ';') {
          message = "frame path " + Quoted(f.path + " " + f.rest) +
                    " contains a blank: both readers take only " + Quoted(f.path) +
                    ", and conversion reads the rest as further words";
        } else {
          message = "text after the path " + Quoted(f.path) + ": a pack load ignores " +
                    Quoted(f.rest) + ", conversion reads it as further words";
        }
        Diagnostic& d = Add(f.entryLine, false, message);
        if (PlainFailsAt(f.entryLine)) Explain(&d, kExplainsPlain);
      }
    }
  }

  // Both readers stop at the same item for the same reason: one message.
  void CommonFailure() {
    if (pack_.code == 0 || pack_.code != plain_.code || pack_.failLine != plain_.failLine ||
        pack_.failLine == 0 || Explained(kExplainsPack) || Explained(kExplainsPlain)) {
      return;
    }
    const ModelSection* s = pack_.lastIncomplete ? &pack_.sections.back() : nullptr;
    std::string message;
    if (pack_.code == DAI_E_BAD_HEADER) {
      message = "header " + Quoted(Trim(pack_.failText)) + " has no ']'";
    } else {
      message = (s != nullptr ? "section " + Quoted(s->name) + " (line " +
                                    std::to_string(s->headerLine) + ") needs "
                              : std::string("needs ")) +
                Expected(pack_) + " here, not " + Quoted(Trim(pack_.failText));
    }
    Add(pack_.failLine, true, message + "; both readers fail: " + CodeText(pack_.code),
        kExplainsPack | kExplainsPlain);
  }

  void PackFailure() {
    if (pack_.code == 0 || Explained(kExplainsPack)) return;
    const ModelSection* s = pack_.lastIncomplete ? &pack_.sections.back() : nullptr;
    const std::string section = s != nullptr ? "section " + Quoted(s->name) + " (line " +
                                                   std::to_string(s->headerLine) + ")"
                                             : "the header";
    const std::string text = pack_.failText;
    std::string message;
    if (pack_.failLine == 0) {
      message = "the text ends inside " + section + ": a pack load needs " + Expected(pack_);
      Add(static_cast<long>(std::max<std::size_t>(lines_.size(), 1)), true,
          message + "; " + Consequence("it", pack_), kExplainsPack);
      return;
    }
    if (pack_.code == DAI_E_BAD_HEADER) {
      message = "header " + Quoted(Trim(text)) + " has no ']'";
    } else if (Trim(text).empty()) {
      message = "empty line inside " + section + ": a pack load needs " + Expected(pack_) +
                " here (lines that are only CR LF are skipped, a line ending in LF alone is "
                "not)";
    } else if (IsBlankChar(text[0])) {
      message = "line is indented: a pack load needs " + Expected(pack_) +
                " at the very start of the line, in " + section;
    } else if (pack_.code == DAI_E_NO_FRAME_COUNT && s != nullptr) {
      const ModelSection* p = SectionAt(plain_, s->headerLine);
      if (p != nullptr && p->countLine == s->headerLine) {
        message = "the frame count stands on the header's line (line " +
                  std::to_string(s->headerLine) +
                  "): a pack load reads it only from the next "
                  "line, and finds " +
                  Quoted(Trim(text)) + " there";
      }
    }
    if (message.empty()) {
      message =
          "a pack load needs " + Expected(pack_) + " in " + section + ", not " + Quoted(Trim(text));
    }
    Add(pack_.failLine, true, message + "; " + Consequence("it", pack_), kExplainsPack);
  }

  void PlainFailure() {
    if (plain_.code == 0 || Explained(kExplainsPlain)) return;
    const ModelSection* s = plain_.lastIncomplete ? &plain_.sections.back() : nullptr;
    const std::string section = s != nullptr ? "section " + Quoted(s->name) + " (line " +
                                                   std::to_string(s->headerLine) + ")"
                                             : "the header";
    std::string message;
    long line = plain_.failLine;
    if (line == 0) {
      message = "the text ends inside " + section + ": conversion needs " + Expected(plain_);
      line = static_cast<long>(std::max<std::size_t>(lines_.size(), 1));
    } else if (plain_.code == DAI_E_BAD_HEADER) {
      message = "header " + Quoted(plain_.failText) + " has no ']'";
    } else if (s != nullptr && plain_.code == DAI_E_NO_FRAME_COUNT && line == s->headerLine) {
      message = "text after the header " + Quoted(s->headerText) +
                " on its line: conversion reads it as the frame count";
    } else if (s != nullptr && plain_.code == DAI_E_NO_FRAME_LINE &&
               line == (s->frames.empty() ? s->countLine : s->frames.back().pathLine)) {
      message = "text after the previous item on line " + std::to_string(line) +
                ": conversion reads " + Quoted(FirstWord(plain_.failText)) + " as the next entry";
    } else {
      message = "conversion needs " + Expected(plain_) + " in " + section + ", not " +
                Quoted(FirstWord(plain_.failText));
    }
    Add(line, true, message + "; " + Consequence("it", plain_), kExplainsPlain);
  }

  void Duplicates() {
    // Each section against the first earlier one with its name hash, found
    // in a table of first sections by hash: linear in the sections.
    std::unordered_set<long> reported;
    auto scan = [&](const ModelReading& r) {
      std::unordered_map<std::uint32_t, const ModelSection*> firstByHash;
      for (std::size_t i = 0; i < r.sections.size(); ++i) {
        const ModelSection& later = r.sections[i];
        if (IsFailing(r, i)) break;
        const auto first = firstByHash.emplace(dai::NameHash(later.name.c_str()), &later);
        if (first.second) continue;
        const ModelSection& earlier = *first.first->second;
        if (!reported.insert(later.headerLine).second) continue;
        Add(later.headerLine, false,
            "section " + Quoted(later.name) + " repeats the name of section " +
                Quoted(earlier.name) + " (line " + std::to_string(earlier.headerLine) +
                "; names match without regard to letter case): look-ups find only this "
                "later one");
      }
    };
    scan(pack_);
    scan(plain_);
  }

  // Conversion runs the plain-file reader and then writes the binary form.
  // Sections the plain-file reader never reached (it failed before them) are
  // checked as a pack load reads them, so one run reports them all.
  void BinaryLimits() {
    std::vector<const ModelSection*> sections;
    std::unordered_set<long> seen;
    for (std::size_t i = 0; i < plain_.sections.size(); ++i) {
      if (IsFailing(plain_, i)) break;
      sections.push_back(&plain_.sections[i]);
      seen.insert(plain_.sections[i].headerLine);
    }
    for (std::size_t i = 0; i < pack_.sections.size(); ++i) {
      if (IsFailing(pack_, i)) break;
      const ModelSection& s = pack_.sections[i];
      if (plain_.code == 0 || seen.count(s.headerLine) != 0) {
        continue;
      }
      if (s.headerLine < plain_.failHeaderLine) continue;
      sections.push_back(&s);
    }
    auto parts = std::make_unique<dai::PathParts>();
    for (const ModelSection* section : sections) {
      const ModelSection& s = *section;
      if (s.name.empty()) {
        Add(s.headerLine, true,
            "section " + Quoted(s.headerText) +
                " has an empty name, which the binary form "
                "cannot hold (conversion fails: " +
                CodeText(DAI_E_BAD_STEM) + ")");
      }
      if (s.frames.size() >= 255) {
        Add(s.countLine, true,
            "section " + Quoted(s.name) + " has " + std::to_string(s.frames.size()) +
                " frames; the binary form holds at most 254 (conversion fails: " +
                CodeText(DAI_E_TOO_MANY_FRAMES) + ")");
      }
      for (const ModelFrame& f : s.frames) {
        dai::SplitPath(f.path.c_str(), parts.get());
        if (parts->stem[0] == '\0') {
          Add(f.pathLine, true,
              "frame path " + Quoted(f.path) +
                  " has no file name, which the binary form "
                  "cannot hold (conversion fails: " +
                  CodeText(DAI_E_BAD_STEM) + ")");
        }
        if (parts->drive[0] != '\0') {
          Add(f.pathLine, false,
              "frame path " + Quoted(f.path) +
                  " has a drive letter, which the binary form "
                  "drops: it reads back as " +
                  Quoted(f.path.substr(2)));
        } else if (f.path.size() > 255) {
          Add(f.pathLine, false,
              "frame path is " + std::to_string(f.path.size()) +
                  " characters long: look-ups "
                  "in the binary form refuse paths over 255 characters (" +
                  CodeText(DAI_E_BUFFER_TOO_SMALL) + ")");
        }
      }
    }
  }

  // Whatever else reads differently, section by section.
  void Differences() {
    for (const ModelSection& a : pack_.sections) {
      if (pack_.lastIncomplete && &a == &pack_.sections.back()) break;
      const ModelSection* b = SectionAt(plain_, a.headerLine);
      if (b == nullptr || (plain_.lastIncomplete && b == &plain_.sections.back())) continue;
      if (HasDiagnosticIn(a.headerLine, std::max(a.lastLine, b->lastLine))) continue;
      std::vector<std::string> pa;
      std::vector<std::string> pb;
      for (const ModelFrame& f : a.frames) pa.push_back(f.path);
      for (const ModelFrame& f : b->frames) pb.push_back(f.path);
      if (a.name == b->name && pa == pb) continue;
      std::string message = "section " + Quoted(a.name) + " reads differently: ";
      if (a.name != b->name) {
        message += "a pack load names it " + Quoted(a.name) + ", conversion " + Quoted(b->name);
      } else {
        std::size_t k = 0;
        while (k < pa.size() && k < pb.size() && pa[k] == pb[k]) ++k;
        message += "frame " + std::to_string(k) + " is " +
                   (k < pa.size() ? Quoted(pa[k]) : std::string("missing")) + " in a pack load, " +
                   (k < pb.size() ? Quoted(pb[k]) : std::string("missing")) + " in conversion";
      }
      Add(a.headerLine, false, message);
    }
  }

  std::vector<std::string> lines_;
  ModelReading pack_;
  ModelReading plain_;
  bool textOnly_;
  bool firstLineReported_ = false;
  std::vector<Diagnostic> out_;
  std::set<long> lines_with_diagnostics_;  // the lines of out_, for HasDiagnosticIn
};

}  // namespace

std::vector<LintFinding> LintText(const std::string& bytes, bool textOnly) {
  std::vector<LintFinding> findings;
  for (const Diagnostic& d : Lint(bytes, textOnly).Run()) {
    findings.push_back(LintFinding{d.line, d.error, d.message});
  }
  return findings;
}

Command AddCheckCommand(CLI::App& tool) {
  struct Options {
    std::vector<std::string> files;
    bool textOnly = false;
    int codePage = -1;
  };
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand(
      "check",
      "Lint text index files: where a load out of a pack and a conversion read them "
      "differently, and what the binary form cannot hold");
  app->add_option("FILE", o->files, "Text index files (.ani)")->required();
  app->add_flag("--text-only", o->textOnly,
                "The file is never converted: leave out what only the binary form cannot hold "
                "(255 frames or more, empty names, paths without a file name, drive letters)");
  AddCodePageOption(app, &o->codePage);
  app->footer(
      "Reports FILE:LINE: warning|error: MESSAGE on standard output. Errors are places where\n"
      "a reader fails or the binary form cannot hold the file; the exit status is then 1.\n"
      "Example:\n"
      "  daitool check examples/data/lint/legacy.ani");
  return Command{app, [o] {
                   ApplyCodePage(o->codePage);
                   int status = kExitOk;
                   for (const std::string& file : o->files) {
                     std::string bytes;
                     if (!ReadWholeFile(file, &bytes)) {
                       Error(file, "cannot read the file: " + WhyCannotRead(file));
                       status = kExitFailed;
                       continue;
                     }
                     const FileKind kind = KindOfBytes(bytes);
                     if (kind != FileKind::kText) {
                       Error(file, "this is " + KindText(kind) + ", not a text index" +
                                       (kind == FileKind::kBinaryIndex
                                            ? std::string(": 'daitool dump' shows it")
                                            : std::string()));
                       status = kExitFailed;
                       continue;
                     }
                     for (const LintFinding& d : LintText(bytes, o->textOnly)) {
                       std::printf("%s: %s: %s\n", AtLine(file, d.line).c_str(),
                                   d.error ? "error" : "warning", d.message.c_str());
                       if (d.error) status = kExitFailed;
                     }
                   }
                   return status;
                 }};
}

}  // namespace daitool
