// Result codes of the dai library.
//
// Every operation that can fail returns one of these numbers as an
// unsigned long; 0 is success. Codes 1 and 10 are never returned. Internal
// operations pass the first failure up unchanged.
#ifndef DAI_DAIRESULT_H_
#define DAI_DAIRESULT_H_

enum DaiResult : unsigned long {
  DAI_OK = 0,                  // the operation did what was asked
  DAI_E_GENERAL = 2,           // out of memory, or a needed table/entry/argument is missing
  DAI_E_MISSING_ARGUMENT = 3,  // a path or name that the operation needs is null
  DAI_E_UNSUPPORTED_KIND = 4,  // Load: extension neither ".ANI" nor ".INX"
  DAI_E_CANNOT_OPEN = 5,       // a file or pack member cannot be opened, read or written
  DAI_E_BAD_HEADER = 6,        // a text section header has no "]" (or its name is too long)
  DAI_E_NO_FRAME_COUNT = 7,    // no "FrameAmount=N" after a section header
  DAI_E_TOO_MANY_FRAMES = 8,   // frame count outside 0..255 (text) or 255 and more (binary)
  DAI_E_NO_FRAME_LINE = 9,     // the entry "Frame<k>=<path>" for frame k is missing or bad
  DAI_E_WRONG_VERSION = 11,    // a binary index file's version is not 2006
  DAI_E_BAD_ENTRY_NAME = 12,   // an entry's stem index is outside the stem table
  DAI_E_BAD_DIRECTORY = 13,    // a directory index is out of range, or the table is full
  DAI_E_BAD_EXTENSION = 14,    // an extension index is out of range, or the table is full
  DAI_E_BAD_STEM = 15,         // a stem index is out of range, or the table is full
  DAI_E_BUFFER_TOO_SMALL = 16, // a decoded name or path does not fit its destination
  DAI_E_NOT_FOUND = 17         // no such loaded file, or no such section in it
};

// A short English description of a result code, for messages. Header-only:
// it is not part of the library's exports.
inline const char* DaiResultText(unsigned long code) {
  switch (code) {
    case DAI_OK: return "success";
    case DAI_E_GENERAL: return "general failure (out of memory or missing data)";
    case DAI_E_MISSING_ARGUMENT: return "missing argument";
    case DAI_E_UNSUPPORTED_KIND: return "unsupported kind of index file (not .ANI or .INX)";
    case DAI_E_CANNOT_OPEN: return "cannot open, read or write the file or pack member";
    case DAI_E_BAD_HEADER: return "bad section header (no ']' or name too long)";
    case DAI_E_NO_FRAME_COUNT: return "frame count missing (expected FrameAmount=N)";
    case DAI_E_TOO_MANY_FRAMES: return "too many frames (or a negative frame count)";
    case DAI_E_NO_FRAME_LINE: return "frame line missing or out of order (expected Frame<k>=<path>)";
    case DAI_E_WRONG_VERSION: return "wrong version (binary index files must be version 2006)";
    case DAI_E_BAD_ENTRY_NAME: return "bad entry name (stem index out of range)";
    case DAI_E_BAD_DIRECTORY: return "bad directory (index out of range, or table full)";
    case DAI_E_BAD_EXTENSION: return "bad extension (index out of range, or table full)";
    case DAI_E_BAD_STEM: return "bad stem (index out of range, or table full)";
    case DAI_E_BUFFER_TOO_SMALL: return "buffer too small for the decoded name or path";
    case DAI_E_NOT_FOUND: return "not found";
    default: return "unknown result code";
  }
}

#endif  // DAI_DAIRESULT_H_
