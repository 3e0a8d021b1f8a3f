// The one export macro of the dai library.
//
// The shared library (on Windows dai.dll for Microsoft-ABI hosts and
// libdai.dll for mingw-w64 hosts, libdai.so elsewhere) exports the two
// interface classes IDai and IFrameSet whole and nothing else. Everything else
// is built with hidden visibility.
//
//   DAI_BUILDING_DLL  defined while the library itself is compiled
//   DAI_STATIC        defined by code that links the static core instead of
//                     the shared library (the unit tests, the tool)
#ifndef DAI_DAIEXPORT_H_
#define DAI_DAIEXPORT_H_

#if defined(_WIN32)
#if defined(DAI_BUILDING_DLL)
#define DAI_API __declspec(dllexport)
#elif defined(DAI_STATIC)
#define DAI_API
#else
#define DAI_API __declspec(dllimport)
#endif
#else
#define DAI_API __attribute__((visibility("default")))
#endif

#endif  // DAI_DAIEXPORT_H_
