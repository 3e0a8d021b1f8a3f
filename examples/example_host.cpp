// A small host program. It uses the library the way a game does, through the
// exported classes only: it converts a sample text index into the binary
// form, packs both into a pack archive (with the pack writer, as a build
// pipeline would), loads each index out of the pack and prints the frames of
// one animation.
//
//   dai_example_host SAMPLE.ani WORKDIR [ANIMATION]
#include <dai/IDai.h>
#include <dai/IFrameSet.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pack/pack_writer.h"

namespace {

bool ReadBytes(const std::string& path, std::vector<unsigned char>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void PrintFrames(IDai& manager, const char* file, const char* animation) {
  std::unique_ptr<IFrameSet> frames(IFrameSet::CreateNew());
  const unsigned long code = manager.Locate(file, animation, frames.get());
  std::printf("Locate(%s, %s) = %lu (%s)\n", file, animation, code, DaiResultText(code));
  for (unsigned long i = 0; i < frames->GetFrameAmount(); ++i) {
    std::printf("  frame %lu: %s\n", i, frames->GetFrameByIndex(static_cast<int>(i)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SAMPLE.ani WORKDIR [ANIMATION]\n", argv[0]);
    return 2;
  }
  const std::string sample = argv[1];
  const std::string work = argv[2];
  const char* animation = argc > 3 ? argv[3] : "Walk";
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  if (!manager) return 1;

  // 1. Text to binary, through the exported conversion.
  const std::string binary = work + "/hero.dai";
  unsigned long errorLine = 0;
  unsigned long code = manager->Ani2Dai(sample.c_str(), binary.c_str(), errorLine);
  std::printf("Ani2Dai(%s) = %lu (%s)\n", sample.c_str(), code, DaiResultText(code));
  if (code != DAI_OK) {
    std::fprintf(stderr, "%s: conversion failed at word %lu\n", sample.c_str(), errorLine);
    return 1;
  }

  // 2. Both forms into one pack, as the build pipeline does.
  std::vector<dai::PackMember> members(2);
  members[0].path = "data\\ani\\hero.ani";
  members[1].path = "data\\bin\\hero.inx";
  if (!ReadBytes(sample, &members[0].bytes) || !ReadBytes(binary, &members[1].bytes)) {
    std::fprintf(stderr, "cannot read %s or %s\n", sample.c_str(), binary.c_str());
    return 1;
  }
  const std::string pack = work + "/anim.mpq";
  dai::PackWriteResult written = dai::WritePack(pack, members);
  if (!written.ok) {
    std::fprintf(stderr, "%s\n", written.error.c_str());
    return 1;
  }
  std::printf("packed %s (2 members)\n", pack.c_str());

  // 3. Load both out of the pack and look the animation up in each.
  code = manager->Load("data\\ani\\hero.ani", 0, pack.c_str());
  std::printf("Load(data\\ani\\hero.ani) = %lu (%s)\n", code, DaiResultText(code));
  code = manager->Load("data/bin/hero.ani", 1, pack.c_str());  // asInx: loads hero.INX
  std::printf("Load(data/bin/hero.ani as .INX) = %lu (%s)\n", code, DaiResultText(code));
  PrintFrames(*manager, "data\\ani\\hero.ani", animation);
  PrintFrames(*manager, "data\\bin\\hero.inx", animation);
  return 0;
}
