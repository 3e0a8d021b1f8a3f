// How the library's two text-index readers walk a file, with line numbers,
// so the tool can say where a reader stopped and where the two readers
// disagree. The readings come from the readers' own scans, run on the bytes
// (index/text_scan_report.h); the tool only maps their steps to lines.
//
//   ModelPackLoader  the in-pack loader (hosts' Load of an ".ani" member):
//                    line by line, as the member line read delivers lines:
//                    the member's first eight bytes are stored scrambled and
//                    its line-end and comment tests see them as stored;
//                    comment lines and CR LF empty lines are skipped; each
//                    item must start its own line.
//   ModelPlainReader the plain-file reader (conversion to binary): word by
//                    word; items may stand anywhere, separated by any
//                    whitespace; no comments.
//
// Both return the sections in file order (a repeated name is kept; the lint
// says which one look-ups find) and, on failure, the reader's result code,
// the count it reports as errorLine, and the line where it stopped.
#ifndef DAITOOL_TEXT_MODEL_H_
#define DAITOOL_TEXT_MODEL_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace daitool {

// Longest name or path the readers take, and longest word of the plain reader.
constexpr std::size_t kModelNameLimit = 259;
constexpr std::size_t kModelWordLimit = 1023;

struct ModelFrame {
  std::string path;
  long entryLine = 0;  // where "Frame<k>=" stands
  long pathLine = 0;   // where the path stands (later than entryLine when nothing followed "=")
  std::string rest;    // in-pack loader: what follows the path on its line (trimmed)
};

struct ModelSection {
  std::string name;
  std::string headerText;  // the header as written (the line, or the word)
  long headerLine = 0;
  long countLine = 0;  // where the frame count was read
  long declared = 0;   // the frame count read
  std::vector<ModelFrame> frames;
  long lastLine = 0;  // the last line the section consumed
};

struct ModelReading {
  unsigned long code = 0;   // 0 on success, else the reader's result code
  long errorLine = 0;       // the count the reader reports on failure
  long failLine = 0;        // line of the item that failed; 0 when the text ended first
  std::string failText;     // that item as the reader saw it (line or words)
  long failHeaderLine = 0;  // header of the failing section
  // Complete sections, and after a failure inside a section (7, 8, 9) that
  // section as far as it was read.
  std::vector<ModelSection> sections;
  bool lastIncomplete = false;  // the last section is the failing one
  // Plain-file reader only: the line of every word its section scan counted,
  // so the count a failing conversion reports maps to a line.
  std::vector<long> countedWordLines;
  // In-pack loader only: the first delivered line, and where it ends in the file
  // (its line end may be hidden by the scrambling of the first eight bytes).
  std::string firstLine;
  long firstLineLastLine = 0;
};

// True when section i of r is the one a failure stopped in.
inline bool IsFailing(const ModelReading& r, std::size_t i) {
  return r.lastIncomplete && i + 1 == r.sections.size();
}

// The plain file's lines, for messages: text without its line end.
std::vector<std::string> SplitLines(const std::string& bytes);

ModelReading ModelPackLoader(std::string_view bytes);
ModelReading ModelPlainReader(std::string_view bytes);

// The same readings handed out section by section, in file order, instead of
// kept: each gets every section with whether it is the one a failure stopped
// in, and the reading returned holds the rest (its sections and, for the
// plain reader, countedWordLines stay empty). For a walk over a large file in
// memory of one section's size.
using ModelSectionSink = std::function<void(const ModelSection& section, bool failing)>;
ModelReading ModelPackLoader(std::string_view bytes, const ModelSectionSink& each);
ModelReading ModelPlainReader(std::string_view bytes, const ModelSectionSink& each);

}  // namespace daitool

#endif  // DAITOOL_TEXT_MODEL_H_
