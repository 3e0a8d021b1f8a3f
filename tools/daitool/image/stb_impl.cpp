// The implementation of stb_image and stb_image_write, compiled once. Only
// the formats frames use are kept; files are read from memory, never opened
// by stb itself.
#define STBI_ONLY_BMP
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
// The same limit as kMaxImageSide (image.h), as a second line of defence.
#define STBI_MAX_DIMENSIONS 4096
#define STB_IMAGE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION

// The headers come in as system headers (dai::stb), so their own warnings
// stay quiet.
#include <stb_image.h>
#include <stb_image_write.h>
