// IFrameSet: the ordered list of frame paths that a look-up fills.
//
// IDai::Locate empties the set with Clear and appends one animation's frame
// paths, in frame order, with InsertFrame. The host reads them back with
// GetFrameAmount and GetFrameByIndex. A host may derive its own frame set;
// the library calls only Clear and InsertFrame on it.
//
// The virtual operations are part of the binary interface with the host and
// stand in their declared order: destructor, InsertFrame, Clear,
// GetFrameAmount, GetFrameByIndex. The class is not abstract: every operation
// has a default body (do nothing, 0 frames, null for every index).
#ifndef DAI_IFRAMESET_H_
#define DAI_IFRAMESET_H_

#include "DaiExport.h"

class DAI_API IFrameSet {
 public:
  IFrameSet();
  // Copies nothing: an interface object has no state of its own.
  IFrameSet(const IFrameSet& other);
  IFrameSet& operator=(const IFrameSet& other);
  virtual ~IFrameSet();

  // Appends a copy of frame; null is ignored. Reports nothing.
  virtual void InsertFrame(const char* frame);
  // Releases every frame; the set's storage is kept for reuse.
  virtual void Clear();
  // The number of frames.
  virtual unsigned long GetFrameAmount();
  // The set's own copy of frame index (0 is the first inserted), or null when
  // index is negative or not below GetFrameAmount(). The pointer stays valid
  // while frames are appended, until the next Clear or the set's destruction.
  virtual char* GetFrameByIndex(int index);

  // A new, empty frame set of the library's own, or null without memory.
  // Delete it through this interface.
  static IFrameSet* CreateNew();
};

#endif  // DAI_IFRAMESET_H_
