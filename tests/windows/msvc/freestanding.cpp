/*
 * Stands in for the runtime that the host programs do without: memory primitives, a heap, string
 * helpers, whole-file access and counted checks, all resting on kernel32. Each check adds to the
 * shared counters and prints through Print only when it fails. Finish reads those counters last,
 * so checks have to run before it, and it ends the process itself.
 */
#include "freestanding.h"

// The compiler may turn copies and fills into calls of these two.
extern "C" void* memcpy(void* dest, const void* src, SizeT n) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  while (n-- != 0) *d++ = *s++;
  return dest;
}

extern "C" void* memset(void* dest, int value, SizeT n) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  while (n-- != 0) *d++ = static_cast<unsigned char>(value);
  return dest;
}

// The host's heap is the process heap, where Visual C++'s own runtime
// allocates too.
void* operator new(SizeT size) { return HeapAlloc(GetProcessHeap(), 0, size != 0 ? size : 1); }
// Takes blocks from the operator new above, which uses the same process heap; a null block is
// skipped.
void operator delete(void* block) noexcept {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

namespace host {
namespace {

constexpr unsigned long kStdError = static_cast<unsigned long>(-12);
constexpr unsigned long kGenericRead = 0x80000000ul;
constexpr unsigned long kGenericWrite = 0x40000000ul;
constexpr unsigned long kCreateAlways = 2;
constexpr unsigned long kOpenExisting = 3;
constexpr unsigned long kNormal = 0x80;
void* const kInvalidHandle = reinterpret_cast<void*>(-1);

int g_checks = 0;
int g_failures = 0;

}  // namespace

SizeT Length(const char* s) {
  SizeT n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

bool Same(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  // The loop stops at the first difference or at the end of a, so "ab" against "abc" compares NUL
  // with 'c' here and gives false.
  return *a == *b;
}

// The size must be at least 1, because the closing NUL is written in every case; a size of 64
// keeps at most 63 characters.
void CopyText(char* dest, SizeT size, const char* s) {
  SizeT i = 0;
  for (; i + 1 < size && s[i] != '\0'; ++i) dest[i] = s[i];
  dest[i] = '\0';
}

void Print(const char* text) {
  unsigned long written = 0;
  WriteFile(GetStdHandle(kStdError), text, static_cast<unsigned long>(Length(text)), &written,
            nullptr);
}

void PrintNumber(unsigned long n) {
  char digits[12];
  int i = 11;
  digits[i] = '\0';
  // Fills the buffer from its end: 17 puts '7' at index 10 and '1' at index 9, and printing starts
  // there. Testing after the first digit makes 0 print as "0".
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  Print(digits + i);
}

bool WriteWholeFile(const char* path, const char* text) {
  void* file = CreateFileA(path, kGenericWrite, 0, nullptr, kCreateAlways, kNormal, nullptr);
  if (file == kInvalidHandle) return false;
  const unsigned long size = static_cast<unsigned long>(Length(text));
  unsigned long written = 0;
  const bool ok = WriteFile(file, text, size, &written, nullptr) != 0 && written == size;
  // Closing comes first in the condition so that a failed write still releases the handle.
  return CloseHandle(file) != 0 && ok;
}

bool ReadWholeFile(const char* path, char* buffer, SizeT size) {
  void* file = CreateFileA(path, kGenericRead, 1, nullptr, kOpenExisting, kNormal, nullptr);
  if (file == kInvalidHandle) return false;
  unsigned long read = 0;
  // A completely filled buffer counts as failure, since more of the file may follow: with 512
  // bytes, 510 are accepted and 511 are not.
  const bool ok =
      ReadFile(file, buffer, static_cast<unsigned long>(size - 1), &read, nullptr) != 0 &&
      read < size - 1;
  CloseHandle(file);
  // On failure the buffer becomes an empty string.
  buffer[ok ? read : 0] = '\0';
  return ok;
}

bool FileExists(const char* path) { return GetFileAttributesA(path) != 0xFFFFFFFFul; }

void Check(bool ok, const char* file, int line, const char* what) {
  ++g_checks;
  if (ok) return;
  ++g_failures;
  Print(file);
  Print(":");
  PrintNumber(static_cast<unsigned long>(line));
  Print(": check failed: ");
  Print(what);
  Print("\n");
}

void CheckCode(unsigned long actual, unsigned long expected, const char* file, int line,
               const char* what) {
  ++g_checks;
  if (actual == expected) return;
  ++g_failures;
  Print(file);
  Print(":");
  PrintNumber(static_cast<unsigned long>(line));
  Print(": ");
  Print(what);
  Print(" returned ");
  PrintNumber(actual);
  Print(", expected ");
  PrintNumber(expected);
  Print("\n");
}

void Finish(const char* program) {
  Print(program);
  if (g_failures != 0) {
    Print(": ");
    PrintNumber(static_cast<unsigned long>(g_failures));
    Print(" of ");
    PrintNumber(static_cast<unsigned long>(g_checks));
    Print(" checks failed\n");
    ExitProcess(1);
  }
  Print(": all ");
  PrintNumber(static_cast<unsigned long>(g_checks));
  Print(" checks passed\n");
  ExitProcess(0);
}

}  // namespace host
