/* The narrow C boundary between the Microsoft-ABI face of dai.dll and the
 * library's core.
 *
 * The face (face.cpp) is compiled for the Microsoft C++ ABI; the core is
 * compiled by mingw-w64 GCC and follows GCC's. The two meet only through the
 * plain C functions below: 32-bit integers, pointers to characters and opaque
 * handles, cdecl on both sides. No C++ object of one side is ever used by the
 * other, and no exception crosses: the core throws none (it is compiled
 * without exceptions) and reports every failure as a result.
 * This header includes nothing, so that the face can be compiled without any
 * system header.
 *
 * Handles: a DaiCoreFrameSet is the core's own frame set, a DaiCoreManager
 * the core's manager. Each is owned by exactly one shell of the face, which
 * makes it with ...New and destroys it with ...Delete.
 */
#ifndef DAI_MSVC_BOUNDARY_H_
#define DAI_MSVC_BOUNDARY_H_

#ifdef __cplusplus
/* No exception leaves a boundary function: the core raises none, and the
 * declaration says so to both sides. */
#define DAI_BOUNDARY_NOTHROW noexcept
extern "C" {
#else
#define DAI_BOUNDARY_NOTHROW
#endif

typedef struct DaiCoreFrameSet DaiCoreFrameSet;
typedef struct DaiCoreManager DaiCoreManager;

/* A frame set that is not the library's own (a host's), as the core sees it
 * during a look-up: the core calls its operations back through these
 * functions, each given `set`. The face's callbacks call the host's object
 * through its Microsoft virtual table. */
typedef struct DaiFrameSink {
  void* set;
  void (*insertFrame)(void* set, const char* frame);
  void (*clear)(void* set);
  unsigned long (*getFrameAmount)(void* set);
  char* (*getFrameByIndex)(void* set, int index);
} DaiFrameSink;

/* The library's allocator (the allocation seam): size bytes or null; never
 * fails otherwise. DaiCoreFree releases what DaiCoreAlloc returned; null is
 * ignored. The face allocates its shells here. */
void* DaiCoreAlloc(unsigned int size) DAI_BOUNDARY_NOTHROW;
void DaiCoreFree(void* p) DAI_BOUNDARY_NOTHROW;

/* A new, empty frame set of the core, or null without memory. */
DaiCoreFrameSet* DaiCoreFrameSetNew(void) DAI_BOUNDARY_NOTHROW;
/* Destroys set and everything it owns. set is not null. */
void DaiCoreFrameSetDelete(DaiCoreFrameSet* set) DAI_BOUNDARY_NOTHROW;
void DaiCoreFrameSetInsertFrame(DaiCoreFrameSet* set, const char* frame) DAI_BOUNDARY_NOTHROW;
void DaiCoreFrameSetClear(DaiCoreFrameSet* set) DAI_BOUNDARY_NOTHROW;
unsigned long DaiCoreFrameSetGetFrameAmount(DaiCoreFrameSet* set) DAI_BOUNDARY_NOTHROW;
char* DaiCoreFrameSetGetFrameByIndex(DaiCoreFrameSet* set, int index) DAI_BOUNDARY_NOTHROW;

/* A new manager with no loaded files, or null without memory. */
DaiCoreManager* DaiCoreManagerNew(void) DAI_BOUNDARY_NOTHROW;
/* Destroys manager with every file it has loaded. manager is not null. */
void DaiCoreManagerDelete(DaiCoreManager* manager) DAI_BOUNDARY_NOTHROW;
unsigned long DaiCoreManagerLoad(DaiCoreManager* manager, const char* path, int asInx,
                                 const char* packName) DAI_BOUNDARY_NOTHROW;
void DaiCoreManagerUnLoad(DaiCoreManager* manager, const char* path) DAI_BOUNDARY_NOTHROW;
void DaiCoreManagerClear(DaiCoreManager* manager) DAI_BOUNDARY_NOTHROW;
/* Locate into the library's own set `own` when it is not null, else into the
 * host's set behind `sink` when that is not null, else into no set (which the
 * manager answers like a null IFrameSet*). */
unsigned long DaiCoreManagerLocate(DaiCoreManager* manager, const char* file, const char* name,
                                   DaiCoreFrameSet* own,
                                   const DaiFrameSink* sink) DAI_BOUNDARY_NOTHROW;
void DaiCoreManagerClearBuffer(DaiCoreManager* manager) DAI_BOUNDARY_NOTHROW;
/* The conversions; errorLine is not null. */
unsigned long DaiCoreManagerAni2Dai(DaiCoreManager* manager, const char* aniPath,
                                    const char* daiPath,
                                    unsigned long* errorLine) DAI_BOUNDARY_NOTHROW;
unsigned long DaiCoreManagerDai2Ani(DaiCoreManager* manager, const char* daiPath,
                                    const char* aniPath,
                                    unsigned long* errorLine) DAI_BOUNDARY_NOTHROW;

#ifdef __cplusplus
}
#endif

#endif /* DAI_MSVC_BOUNDARY_H_ */
