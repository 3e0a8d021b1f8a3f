// IDai: the index manager of the dai library.
//
// A host creates a manager with IDai::CreateNew, loads animation index files
// out of pack archives with Load, looks animations up with Locate (which fills
// an IFrameSet with the animation's frame paths, in frame order), drops files
// with UnLoad or Clear, and deletes the manager when done. Ani2Dai and Dai2Ani
// convert plain index files between the text form (.ANI) and the binary form
// (loaded out of packs as .INX); they never touch the loaded files.
//
// A loaded file is identified by the upper-case directory and stem of its
// path; drive, extension and pack play no part. Paths use '\' or '/', and
// letter case of ASCII letters does not matter.
//
// Every operation that can fail returns a code of DaiResult.h; 0 is success.
// No exception ever leaves the library. The library is used from one thread at
// a time.
//
// The virtual operations are part of the binary interface with the host and
// stand in their declared order: destructor, Load, UnLoad, Clear, Locate,
// ClearBuffer, Ani2Dai, Dai2Ani. The class is not abstract: the default bodies
// do nothing and return 0.
//
// Choices this library makes where the format leaves them open:
//  - Load and Locate refuse a path longer than 259 characters (it is never cut,
//    since cutting could make two files one): Load returns 5 (no such member
//    can be opened), Locate returns 17 (no such file can be loaded).
//  - Load with asInx set and a path shorter than three characters returns 4:
//    such a path cannot name an ".INX" member.
//  - When the list of loaded files cannot grow, Load returns 2 and the manager
//    stays as it was.
//  - UnLoad prepares its path as Locate does, so the path a host loaded a file
//    with (in any case, with '/' or '\') unloads that file.
//  - Locate into the library's own frame set checks that every frame was
//    stored: InsertFrame cannot report a copy it had no memory for, so a
//    look-up that would come back short returns 2 with the set emptied. A
//    host's own IFrameSet is taken at its word.
//
// Conversions (Ani2Dai, Dai2Ani):
//  - The output is written to a temporary file beside the target, which
//    replaces the target only when the whole conversion succeeded. After any
//    failure no partial output is left and an existing file of the target's
//    name is exactly as it was. An output that cannot be created gives 5
//    before anything is converted.
//  - Every write is checked: a write or a close that fails (a full disk, say)
//    gives 5, never success.
//  - Names the binary form cannot hold give 15 instead of a file that would
//    not read back: a section named by an empty header ("[]"), a frame path
//    without a file name, a name longer than 259 characters, or a frame path
//    whose directory, extension or file name is longer than 255 characters
//    (13, 14 or 15 for the part concerned).
//  - The frame counts of a binary file are keyed to its file name: it loads
//    correctly only under the same stem (letter case, directory and extension
//    may differ), so a file converted as hero.dai loads as anim\HERO.INX.
//  - A section of 255 frames or more gives 8 (the binary form holds 254).
//  - With both paths null a conversion returns 3 and leaves errorLine as it
//    was; otherwise errorLine is 0 unless the text file failed to read.
#ifndef DAI_IDAI_H_
#define DAI_IDAI_H_

#include "DaiExport.h"
#include "DaiResult.h"
#include "IFrameSet.h"

class DAI_API IDai {
 public:
  IDai();
  // Copies nothing: an interface object has no state of its own.
  IDai(const IDai& other);
  IDai& operator=(const IDai& other);
  virtual ~IDai();

  // Loads the index file path (".ANI" text or ".INX" binary, by extension, in
  // any case) out of the pack whose data file is packName (a ".mpq" file with
  // its ".idx" index beside it). With asInx set, the last three characters of
  // path are replaced by "INX" first. Returns 0 without loading anything when
  // a file with the same directory and stem is loaded already.
  virtual unsigned long Load(const char* path, int asInx, const char* packName);
  // Destroys the loaded file that path names; does nothing if none matches.
  virtual void UnLoad(const char* path);
  // Destroys every loaded file.
  virtual void Clear();
  // Replaces the contents of set with the frame paths of the animation name in
  // the loaded file file. Returns 17 when no such file is loaded (set
  // untouched) or the file has no such animation (set emptied); 2 when an
  // argument is null, or when a set made by IFrameSet::CreateNew has no
  // memory for a frame (the set is then left empty).
  virtual unsigned long Locate(const char* file, const char* name, IFrameSet* set);
  // Does nothing; kept for the binary interface.
  virtual void ClearBuffer(IFrameSet* set);
  // Converts the text index file aniPath into the binary index file daiPath.
  // On a format error in the text, errorLine receives the position (counted in
  // words) of the failing section's header; otherwise it is set to 0.
  virtual unsigned long Ani2Dai(const char* aniPath, const char* daiPath,
                                unsigned long& errorLine);
  // Converts the binary index file daiPath into the text index file aniPath.
  // errorLine is set to 0.
  virtual unsigned long Dai2Ani(const char* daiPath, const char* aniPath,
                                unsigned long& errorLine);

  // A new manager with no loaded files, or null without memory. Delete it
  // through this interface.
  static IDai* CreateNew();
};

#endif  // DAI_IDAI_H_
