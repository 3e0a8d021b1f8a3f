// Little-endian coding of the binary formats (pack files, binary index files).
//
// Every multi-byte number in those files is read and written through these
// helpers, never by dumping structures. The one place that relies on the
// host's byte order is kHostIsLittleEndian, used where an array of 8-byte
// frame references is copied as one block.
#ifndef DAI_PLATFORM_ENDIAN_H_
#define DAI_PLATFORM_ENDIAN_H_

#include <cstdint>

namespace dai {

inline std::uint16_t LoadLE16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadLE32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t LoadLE64(const unsigned char* p) {
  return static_cast<std::uint64_t>(LoadLE32(p)) |
         (static_cast<std::uint64_t>(LoadLE32(p + 4)) << 32);
}
inline void StoreLE16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void StoreLE32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__)
constexpr bool kHostIsLittleEndian = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
#elif defined(_WIN32)
constexpr bool kHostIsLittleEndian = true;
#else
#error "cannot tell the host byte order"
#endif

}  // namespace dai

#endif  // DAI_PLATFORM_ENDIAN_H_
