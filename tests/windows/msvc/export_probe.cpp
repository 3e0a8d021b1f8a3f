// Compiled, never linked, for the Microsoft ABI as the DLL is (dllexport): a
// definition of every member the exported headers declare, whatever it does.
// The /EXPORT directives clang writes for it are what a Microsoft compiler
// exports for the two classes declared whole with __declspec(dllexport);
// the DLL's export table is checked against them. The virtual tables refer to
// every virtual operation, so a virtual added to a header and not defined
// here shows as an undefined symbol (the check fails on it).
#include "dai/IDai.h"
#include "dai/IFrameSet.h"

IFrameSet::IFrameSet() {}
IFrameSet::IFrameSet(const IFrameSet&) {}
IFrameSet& IFrameSet::operator=(const IFrameSet&) { return *this; }
IFrameSet::~IFrameSet() {}
void IFrameSet::InsertFrame(const char*) {}
void IFrameSet::Clear() {}
unsigned long IFrameSet::GetFrameAmount() { return 0; }
char* IFrameSet::GetFrameByIndex(int) { return nullptr; }
IFrameSet* IFrameSet::CreateNew() { return nullptr; }

IDai::IDai() {}
IDai::IDai(const IDai&) {}
IDai& IDai::operator=(const IDai&) { return *this; }
IDai::~IDai() {}
unsigned long IDai::Load(const char*, int, const char*) { return 0; }
void IDai::UnLoad(const char*) {}
void IDai::Clear() {}
unsigned long IDai::Locate(const char*, const char*, IFrameSet*) { return 0; }
void IDai::ClearBuffer(IFrameSet*) {}
unsigned long IDai::Ani2Dai(const char*, const char*, unsigned long&) { return 0; }
unsigned long IDai::Dai2Ani(const char*, const char*, unsigned long&) { return 0; }
IDai* IDai::CreateNew() { return nullptr; }

// The scalar deleting destructors call it.
void operator delete(void*) noexcept {}
