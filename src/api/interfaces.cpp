// Default bodies of the two exported interface classes. A host class derived
// from either inherits these for every operation it does not override.
#include "dai/IDai.h"
#include "dai/IFrameSet.h"

IFrameSet::IFrameSet() = default;
IFrameSet::IFrameSet(const IFrameSet&) {}
IFrameSet& IFrameSet::operator=(const IFrameSet&) { return *this; }
IFrameSet::~IFrameSet() = default;
void IFrameSet::InsertFrame(const char*) {}
void IFrameSet::Clear() {}
unsigned long IFrameSet::GetFrameAmount() { return 0; }
char* IFrameSet::GetFrameByIndex(int) { return nullptr; }

IDai::IDai() = default;
IDai::IDai(const IDai&) {}
IDai& IDai::operator=(const IDai&) { return *this; }
IDai::~IDai() = default;
unsigned long IDai::Load(const char*, int, const char*) { return DAI_OK; }
void IDai::UnLoad(const char*) {}
void IDai::Clear() {}
unsigned long IDai::Locate(const char*, const char*, IFrameSet*) { return DAI_OK; }
void IDai::ClearBuffer(IFrameSet*) {}
unsigned long IDai::Ani2Dai(const char*, const char*, unsigned long&) { return DAI_OK; }
unsigned long IDai::Dai2Ani(const char*, const char*, unsigned long&) { return DAI_OK; }
