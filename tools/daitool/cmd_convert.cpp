// daitool convert IN OUT [--to-binary|--to-text]: Ani2Dai through the
// library's exported manager, or Dai2Ani's two steps as the manager runs them
// (so that the writer can say where it stopped). A failure is reported with the result
// code's meaning and where in IN it lies: FILE:LINE for text (the word count
// the conversion reports, mapped to the line holding that word), FILE: offset
// N for binary.
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "binary_model.h"
#include "dai/DaiResult.h"
#include "dai/IDai.h"
#include "index/binary_format.h"
#include "inputs.h"
#include "output_file.h"
#include "platform/atomic_output.h"
#include "platform/path_split.h"
#include "text_model.h"
#include "tool.h"

namespace daitool {
namespace {

struct Options {
  std::string in;
  std::string out;
  bool toBinary = false;
  bool toText = false;
  bool force = false;  // write OUT even when its extension names the other form
  int codePage = -1;
};

// Where writing the binary form of the sections fails, replaying the
// encoders' table limits in their order: each section's name, then each
// frame's directory, extension and file-name stem.
bool FindBinaryWriterFailure(const ModelReading& plain, long* line, std::string* message) {
  std::set<std::string> dirs;
  std::set<std::string> exts;
  std::set<std::string> stems;
  auto parts = std::make_unique<dai::PathParts>();
  // 0 when the name encodes, else the code.
  auto name = [&](const std::string& text) -> unsigned long {
    if (text.empty()) return DAI_E_BAD_STEM;
    if (text.size() < 3) return DAI_OK;
    const std::string stem = text.substr(0, text.size() - 2);
    if (stems.count(stem) == 0) {
      if (stems.size() >= 65533) return DAI_E_BAD_STEM;
      stems.insert(stem);
    }
    return DAI_OK;
  };
  for (const ModelSection& s : plain.sections) {
    if (name(s.name) != DAI_OK) {
      *line = s.headerLine;
      *message = s.name.empty() ? "section " + Quoted(s.headerText) + " has an empty name"
                                : "section " + Quoted(s.name) + ": the stem table is full";
      return true;
    }
    if (s.frames.size() >= 255) {
      *line = s.countLine;
      *message = "section " + Quoted(s.name) + " has " + std::to_string(s.frames.size()) +
                 " frames; the binary form holds at most 254";
      return true;
    }
    for (const ModelFrame& f : s.frames) {
      dai::SplitPath(f.path.c_str(), parts.get());
      *line = f.pathLine;
      if (dirs.count(parts->dir) == 0) {
        if (dirs.size() >= 65535) {
          *message = "frame path " + Quoted(f.path) + ": the directory table is full (65535)";
          return true;
        }
        dirs.insert(parts->dir);
      }
      if (exts.count(parts->ext) == 0) {
        if (exts.size() >= 255) {
          *message = "frame path " + Quoted(f.path) +
                     ": the extension table is full (255 different extensions)";
          return true;
        }
        exts.insert(parts->ext);
      }
      if (name(parts->stem) != DAI_OK) {
        *message = parts->stem[0] == '\0'
                       ? "frame path " + Quoted(f.path) + " has no file name"
                       : "frame path " + Quoted(f.path) + ": the stem table is full (65533)";
        return true;
      }
    }
  }
  return false;
}

void ReportTextFailure(const std::string& file, unsigned long code, unsigned long errorLine) {
  std::string bytes;
  ReadWholeFile(file, &bytes);
  const ModelReading plain = ModelPlainReader(bytes);
  if (errorLine == 0) {
    long line = 0;
    std::string message;
    if ((code == DAI_E_TOO_MANY_FRAMES || code == DAI_E_BAD_DIRECTORY ||
         code == DAI_E_BAD_EXTENSION || code == DAI_E_BAD_STEM) &&
        FindBinaryWriterFailure(plain, &line, &message)) {
      Error(AtLine(file, line), message + ": " + CodeText(code));
    } else {
      Error(file, "conversion failed: " + CodeText(code));
    }
    return;
  }
  long line = 0;
  if (errorLine <= plain.countedWordLines.size()) line = plain.countedWordLines[errorLine - 1];
  const bool agrees =
      plain.code == code && static_cast<unsigned long>(plain.errorLine) == errorLine;
  if (!agrees || !plain.lastIncomplete) {
    std::string what = code == DAI_E_BAD_HEADER && agrees
                           ? "header " + Quoted(plain.failText) + ": "
                           : std::string();
    Error(
        AtLine(file, line),
        what + CodeText(code) + (line == 0 ? " (at word " + std::to_string(errorLine) + ")" : ""));
    return;
  }
  const ModelSection& s = plain.sections.back();
  Error(AtLine(file, line), "section " + Quoted(s.name) + ": " + CodeText(code));
  std::string found = plain.failText.empty() ? "the end of the file" : Quoted(plain.failText);
  std::string expected;
  if (code == DAI_E_NO_FRAME_COUNT) expected = "'FrameAmount=N'";
  if (code == DAI_E_TOO_MANY_FRAMES) expected = "a frame count from 0 to 255";
  if (code == DAI_E_NO_FRAME_LINE) {
    expected = "'Frame" + std::to_string(s.frames.size()) + "=PATH'";
  }
  if (!expected.empty()) {
    const long endLine = static_cast<long>(SplitLines(bytes).size());
    Note(AtLine(file, plain.failLine != 0 ? plain.failLine : endLine),
         "expected " + expected + ", found " + found);
  }
}

// Where writing the index as text (conversion) stopped, as the writer
// reported it in stop with code: the offset of the field at fault and a
// message; false when stop names no place in index.
bool TextWriterStopMessage(const BinIndex& index, const dai::TextWriteStop& stop,
                           unsigned long code, std::uint64_t* offset, std::string* message) {
  if (!stop.found || stop.entry >= index.entries.size()) return false;
  const BinEntry& e = index.entries[stop.entry];
  const std::size_t stems = index.stems.size();
  auto badStem = [stems](std::uint16_t s) {
    return s != dai::kOneCharName && s != dai::kTwoCharName && s >= stems;
  };
  const std::string entry = "entry " + std::to_string(stop.entry);
  if (stop.frame < 0) {
    *offset = e.offset + 1;
    if (badStem(e.stemIndex)) {
      *message = entry + ": stem index " + std::to_string(e.stemIndex) +
                 " is outside the stem table (" + std::to_string(stems) + " strings)";
    } else {
      *message = entry + ": the name cannot be decoded";
    }
    return true;
  }
  const std::size_t k = static_cast<std::size_t>(stop.frame);
  if (k >= e.frames.size()) return false;
  const BinFrame& f = e.frames[k];
  std::string name;
  DecodeEntryName(index, e, 260, &name);  // the writer got past the name
  const std::string frame = entry + " (" + Quoted(name) + "), frame " + std::to_string(k);
  switch (code) {
    case DAI_E_BAD_DIRECTORY:
      *offset = f.offset;
      *message = frame + ": directory index " + std::to_string(f.ref.directoryIndex) +
                 " is outside the directory table (" + std::to_string(index.directories.size()) +
                 " strings)";
      break;
    case DAI_E_BAD_EXTENSION:
      *offset = f.offset + 2;
      *message = frame + ": extension index " + std::to_string(f.ref.extensionIndex) +
                 " is outside the extension table (" + std::to_string(index.extensions.size()) +
                 " strings)";
      break;
    case DAI_E_BAD_STEM:
      *offset = f.offset + 4;
      *message = frame + ": stem index " + std::to_string(f.ref.stemIndex) +
                 " is outside the stem table (" + std::to_string(stems) + " strings)";
      break;
    default:
      *offset = f.offset;
      *message = frame + ": the path cannot be decoded";
      break;
  }
  return true;
}

// Dai2Ani's two steps on one throw-away object, as the manager runs them, so
// that a failure of the writer says where it stopped.
unsigned long ConvertToText(const std::string& in, const std::string& out,
                            dai::TextWriteStop* stop) {
  dai::CIndexFile temporary;
  unsigned long code = temporary.ReadDai(in.c_str());
  if (code == DAI_OK) code = temporary.WriteAni(out.c_str(), stop);
  return code;
}

void ReportBinaryFailure(const std::string& file, unsigned long code,
                         const dai::TextWriteStop& stop) {
  std::string bytes;
  ReadWholeFile(file, &bytes);
  BinIndex index;
  ParseBinaryIndex(bytes, FrameCountKeyOf(file), &index);
  if (code == DAI_E_WRONG_VERSION) {
    Error(AtOffset(file, 8), "version " + std::to_string(index.version) + ": " + CodeText(code));
    return;
  }
  if (!index.truncatedIn.empty()) {
    Error(AtOffset(file, index.truncatedAt),
          "the file ends inside " + index.truncatedIn + ": " + CodeText(code) +
              " (frame counts are read with the key " + Quoted(index.key) +
              ", the file's stem; a renamed file reads wrong counts)");
    return;
  }
  std::uint64_t offset = 0;
  std::string message;
  if (TextWriterStopMessage(index, stop, code, &offset, &message)) {
    Error(AtOffset(file, offset), message + ": " + CodeText(code));
    return;
  }
  Error(file, "conversion failed: " + CodeText(code));
}

int RunConvert(const Options& o) {
  ApplyCodePage(o.codePage);
  // The library resolves both paths ('\\' as '/', letter case on POSIX):
  // compare the files it will open, not the names as typed.
  if (SameFile(o.in, o.out)) {
    const std::string opened = ResolvedPath(o.out);
    throw UsageError{"IN and OUT are the same file" +
                     (opened != o.out ? " (OUT " + Quoted(o.out) + " opens " + Quoted(opened) + ")"
                                      : std::string())};
  }
  // (A folder is reported below, with the other reasons a write fails.)
  const char* kind = dai::NonRegularKind(o.out.c_str());
  if (kind != nullptr && std::string(kind) != "a directory") {
    Error(o.out, std::string("the file is ") + kind +
                     "; only a regular file is replaced, so it is left alone");
    return kExitFailed;
  }
  // The head of IN tells its kind; the conversion reads the rest.
  std::string probe;
  if (!ReadFileHead(o.in, kKindBytes, &probe)) {
    Error(o.in, "cannot read the file: " + WhyCannotRead(o.in));
    return kExitFailed;
  }
  // The direction: given, else what IN's first bytes show, which its
  // extension must not contradict.
  const FileKind inKind = KindOfBytes(probe);
  if (inKind == FileKind::kPackData || inKind == FileKind::kPackIndex) {
    Error(o.in, "this is " + KindText(inKind) +
                    ", not an index file: 'daitool extract' writes its members out");
    return kExitFailed;
  }
  bool toBinary = o.toBinary;
  if (!o.toBinary && !o.toText) {
    bool known = false;
    const FileKind byName = KindOfName(o.in, &known);
    if (known && byName != inKind) {
      Error(o.in, "this is " + KindText(inKind) + ", though its name says " + KindText(byName) +
                      ": give " + (inKind == FileKind::kText ? "--to-binary" : "--to-text") +
                      " to convert it so");
      return kExitFailed;
    }
    toBinary = inKind == FileKind::kText;
  }
  bool outKnown = false;
  const FileKind outKind = KindOfName(o.out, &outKnown);
  const FileKind writes = toBinary ? FileKind::kBinaryIndex : FileKind::kText;
  if (outKnown && outKind != writes && !o.force) {
    throw UsageError{"OUT " + Quoted(o.out) + " is named as " + KindText(outKind) +
                     " but would get " + KindText(writes) + " (" +
                     (toBinary ? ".inx, .dai" : ".ani") +
                     "); give --force to write it all the same"};
  }
  // A missing folder of OUT is made, as pack makes the pack's.
  std::string why;
  if (!MakeParentFolder(o.out, &why)) {
    Error(o.out, why);
    return kExitFailed;
  }

  std::unique_ptr<IDai> manager(IDai::CreateNew());
  if (!manager) throw std::bad_alloc();
  unsigned long errorLine = 0;
  dai::TextWriteStop stop;
  const unsigned long code = toBinary ? manager->Ani2Dai(o.in.c_str(), o.out.c_str(), errorLine)
                                      : ConvertToText(o.in, o.out, &stop);
  if (code != DAI_OK) {
    if (code == DAI_E_CANNOT_OPEN) {
      Error(o.out, "cannot write the file: " + WhyCannotWrite(o.out) + " (" + CodeText(code) + ")");
    } else if (toBinary) {
      ReportTextFailure(o.in, code, errorLine);
    } else {
      ReportBinaryFailure(o.in, code, stop);
    }
    return kExitFailed;
  }
  // The count in the summary is the binary side's entry count (one entry per
  // section), read from its head (the header and the string tables): far
  // cheaper than reading either file whole.
  std::uint32_t entries = 0;
  std::size_t animations = 0;
  if (!toBinary) {
    BinaryFileEntryCount(o.in, &entries);  // the input converted: it holds them
    animations = entries;
  } else if (BinaryFileEntryCount(o.out, &entries)) {
    animations = entries;
  } else if (std::string text; ReadWholeFile(o.in, &text)) {
    animations = ModelPlainReader(text).sections.size();
  }
  std::printf("%s -> %s: %zu animation%s, %s form\n", o.in.c_str(), o.out.c_str(), animations,
              animations == 1 ? "" : "s", toBinary ? "binary" : "text");
  if (toBinary) {
    const std::string key = FrameCountKeyOf(o.out);
    if (key.empty()) Warning(o.out, "the file has no stem; its frame counts cannot be read back");
  }
  return kExitOk;
}

}  // namespace

Command AddConvertCommand(CLI::App& tool) {
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand(
      "convert", "Convert a text index file (.ani) to the binary form (.inx) or back");
  app->add_option("IN", o->in, "The file to read")->required();
  app->add_option("OUT", o->out, "The file to write (replaced only when the conversion succeeds)")
      ->required();
  CLI::Option* bin = app->add_flag("--to-binary", o->toBinary,
                                   "Read IN as text, write OUT in binary form (default for text)");
  CLI::Option* txt = app->add_flag("--to-text", o->toText,
                                   "Read IN as binary, write OUT as text (default for binary)");
  bin->excludes(txt);
  app->add_flag("--force", o->force,
                "Write OUT even when its extension names the other form (.ani text; .inx, .dai "
                "binary)");
  AddCodePageOption(app, &o->codePage);
  app->footer(
      "The direction comes from IN's first bytes (text or binary), which its extension must\n"
      "not contradict; an OUT named as the other form is refused without --force. OUT's\n"
      "folder is made when it is missing.\n"
      "A binary index keys its frame counts by its own file-name stem: keep the stem of OUT\n"
      "when it is renamed or packed (hero.dai may become ani\\HERO.INX, not ani\\hero2.inx).\n"
      "On failure: FILE:LINE: error: ... for text input, FILE: offset N: error: ... for binary.\n"
      "Examples:\n"
      "  daitool convert examples/data/ani/hero.ani build/hero.inx\n"
      "  daitool convert build/hero.inx build/hero-again.ani");
  return Command{app, [o] { return RunConvert(*o); }};
}

}  // namespace daitool
