// What the Microsoft-ABI host programs use instead of a C and C++ runtime:
// they are compiled for i686-pc-windows-msvc without any system header and
// linked with nothing but dai's import library and kernel32, so they declare
// the few Win32 functions they call and bring their own checks, strings and
// heap (freestanding.cpp).
#ifndef DAI_TESTS_WINDOWS_MSVC_FREESTANDING_H_
#define DAI_TESTS_WINDOWS_MSVC_FREESTANDING_H_

using SizeT = decltype(sizeof(0));

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) int __stdcall ReadFile(void* file, void* data, unsigned long size,
                                             unsigned long* read, void* overlapped);
__declspec(dllimport) void* __stdcall CreateFileA(const char* name, unsigned long access,
                                                  unsigned long share, void* security,
                                                  unsigned long disposition, unsigned long flags,
                                                  void* templateFile);
__declspec(dllimport) int __stdcall CloseHandle(void* handle);
__declspec(dllimport) unsigned long __stdcall GetFileAttributesA(const char* name);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetProcessHeap(void);
__declspec(dllimport) void* __stdcall HeapAlloc(void* heap, unsigned long flags, SizeT size);
__declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* block);
}

namespace host {

// Length and equality of NUL-terminated strings; a null string equals only
// a null string.
SizeT Length(const char* s);
bool Same(const char* a, const char* b);
// Copies s into dest (size bytes), cut to fit.
void CopyText(char* dest, SizeT size, const char* s);

// Writes text to the standard error stream.
void Print(const char* text);
void PrintNumber(unsigned long n);

// Files of the working directory, whole: false when the file cannot be
// written or read (a read longer than size fails too).
bool WriteWholeFile(const char* path, const char* text);
bool ReadWholeFile(const char* path, char* buffer, SizeT size);
bool FileExists(const char* path);

// Counted checks: a failed one prints file, line and what was expected.
void Check(bool ok, const char* file, int line, const char* what);
void CheckCode(unsigned long actual, unsigned long expected, const char* file, int line,
               const char* what);
// Prints the summary and ends the process: exit code 0 when every check
// held, 1 otherwise.
[[noreturn]] void Finish(const char* program);

}  // namespace host

#define HOST_CHECK(expr) ::host::Check((expr), __FILE__, __LINE__, #expr)
#define HOST_CHECK_CODE(expr, expected) \
  ::host::CheckCode((expr), (expected), __FILE__, __LINE__, #expr)

#endif  // DAI_TESTS_WINDOWS_MSVC_FREESTANDING_H_
