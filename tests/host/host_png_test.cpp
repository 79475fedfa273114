// The pictures --png saves: the run-length deflate read back by libdeflate's
// own decompressor (which checks the stream and its checksum), and whole
// PNG files read back by libpng through cairo.
#include "tools/host/host_png.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/host/host_picture.h"

namespace {

std::vector<unsigned char> Inflate(const std::string& stream, size_t size) {
  std::vector<unsigned char> out(size + 1);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t got = 0;
  const libdeflate_result r =
      libdeflate_zlib_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &got);
  libdeflate_free_decompressor(d);
  if (r != LIBDEFLATE_SUCCESS) return {};
  out.resize(got);
  return out;
}

// Runs of every length around the code's boundaries (3, 258 and the
// remainders of 1 and 2 after a whole 258), literals of both code lengths,
// noise, and nothing at all.
TEST(HostPng, RunsRoundTrip) {
  std::vector<std::vector<unsigned char>> cases;
  cases.push_back({});
  cases.push_back({0});
  cases.push_back({143, 144, 255, 0, 1});
  for (size_t run : {1, 2, 3, 4, 10, 257, 258, 259, 260, 261, 262, 515, 516, 517, 518, 519, 5000}) {
    std::vector<unsigned char> c(run, 0xFF);
    c.push_back(7);
    c.insert(c.end(), run, 200);
    cases.push_back(c);
  }
  {  // every copy length, each run after a byte of its own
    std::vector<unsigned char> c;
    for (int run = 1; run <= 300; ++run) {
      c.push_back(static_cast<unsigned char>(run));
      c.insert(c.end(), run, static_cast<unsigned char>(run));
    }
    cases.push_back(c);
  }
  {  // long runs of zeros, which pieces of zeros go on
    std::vector<unsigned char> c(1000, 0);
    c.push_back(9);
    c.insert(c.end(), 700, 0);
    cases.push_back(c);
  }
  std::mt19937 random(5);
  std::vector<unsigned char> noise(100000);
  for (auto& b : noise) b = static_cast<unsigned char>(random() % 3 == 0 ? random() : 0);
  cases.push_back(noise);
  // Each case whole, and cut in pieces at random places (a run or a long
  // copy going on from one piece into the next), the stream taken in parts.
  for (const auto& c : cases) {
    HOST_RunDeflater whole;
    whole.Add(c.data(), c.size());
    EXPECT_EQ(Inflate(whole.Finish(), c.size()), c) << "case of " << c.size() << " bytes";
    HOST_RunDeflater pieces;
    std::string stream;
    for (size_t at = 0; at < c.size();) {
      const size_t n = std::min<size_t>(c.size() - at, random() % 300);
      // A piece of zeros also goes in without being read.
      if (n > 0 && std::all_of(c.begin() + at, c.begin() + at + n, [](unsigned char b) {
            return b == 0;
          }))
        pieces.AddZeros(n);
      else
        pieces.Add(c.data() + at, n);
      at += n;
      if (random() % 4 == 0) stream += pieces.Take();
    }
    stream += pieces.Finish();
    EXPECT_EQ(Inflate(stream, c.size()), c) << "case of " << c.size() << " bytes in pieces";
  }
  // Long runs pack to a small part of their size.
  const std::vector<unsigned char> zeros(1 << 20, 0);
  HOST_RunDeflater packer;
  packer.Add(zeros.data(), zeros.size());
  EXPECT_LT(packer.Finish().size(), zeros.size() / 100);
}

// The stream as the plain rule makes it, a byte at a time: a byte unlike
// the one before is a literal; repeats of it are copies from one byte back
// of up to 258 (leaving no remainder of 1 or 2 after a whole 258), fewer
// than three repeats are literals. Fixed codes, one block.
std::string PlainStream(const std::vector<unsigned char>& in) {
  std::string out("\x78\x01", 2);
  uint64_t buffer = 0;
  int filled = 0;
  auto put = [&](uint32_t bits, int count) {  // least significant bit first
    buffer |= uint64_t{bits} << filled;
    for (filled += count; filled >= 8; filled -= 8, buffer >>= 8)
      out.push_back(static_cast<char>(buffer & 0xFF));
  };
  auto symbol = [&](int v) {  // the fixed code, most significant bit first
    const int code = v < 144   ? 0x30 + v
                     : v < 256 ? 0x190 + v - 144
                     : v < 280 ? v - 256
                               : 0xC0 + v - 280;
    const int n = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
    for (int i = n - 1; i >= 0; --i) put((code >> i) & 1, 1);
  };
  const int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  int last = -1;
  size_t run = 0;
  auto repeats = [&] {
    while (run >= 3) {
      size_t take = std::min<size_t>(run, 258);
      if (run - take > 0 && run - take < 3) take -= 3;
      int k = 28;
      while (base[k] > static_cast<int>(take)) --k;
      symbol(257 + k);
      put(static_cast<uint32_t>(take - base[k]), extra[k]);
      put(0, 5);  // distance 1
      run -= take;
    }
    for (; run > 0; --run) symbol(last);
  };
  put(1, 1);
  put(1, 2);
  for (unsigned char b : in) {
    if (b == last) {
      ++run;
      continue;
    }
    repeats();
    symbol(b);
    last = b;
  }
  repeats();
  symbol(256);
  if (filled > 0) put(0, 8 - filled);
  const uint32_t sum = libdeflate_adler32(1, in.data(), in.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(sum >> shift));
  return out;
}

// The packer's quick ways through stretches of literals make exactly the
// plain rule's stream (a saved picture's bytes do not change with them):
// stretches of one value of every length around four, the least that makes
// a copy, at every offset, in pieces cut anywhere.
TEST(HostPng, PackedAsThePlainRule) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    std::vector<unsigned char> c;
    const int alphabet = 2 + round % 7;
    while (c.size() < 3000) {
      const size_t length = 1 + random() % (round % 3 == 0 ? 12 : 5);
      c.insert(c.end(), length, static_cast<unsigned char>(random() % alphabet * 37));
    }
    const std::string plain = PlainStream(c);
    HOST_RunDeflater whole;
    whole.Add(c.data(), c.size());
    ASSERT_EQ(whole.Finish(), plain) << "round " << round;
    // What is handed over (or pending) is whole 32-bit words after the
    // two-byte header, wherever the pieces end: a saved file's chunks of
    // the stream depend only on the stream.
    HOST_RunDeflater pieces;
    std::string stream;
    for (size_t at = 0; at < c.size();) {
      const size_t n = std::min<size_t>(c.size() - at, random() % 40);
      pieces.Add(c.data() + at, n);
      at += n;
      ASSERT_EQ((stream.size() + pieces.Pending()) % 4, 2u) << "round " << round;
      if (random() % 3 == 0) stream += pieces.Take();
    }
    stream += pieces.Finish();
    ASSERT_EQ(stream, plain) << "round " << round << " in pieces";
  }
}

// A picture with padded rows (stride above the width), rows repeating the
// one above and rows that differ, comes back with the same pixels.
TEST(HostPng, SavedPictureReadsBack) {
  const int width = 37, height = 21;
  const size_t stride = 48;
  std::vector<uint32_t> pixels(stride * height, 0xDEADBEEF);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[y * stride + x] = y < 5 ? 0xFFFFFF : (x * 7 + y * 13) % 5 == 0 ? 0x123456 : 0xFF0080;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pw-png-" + std::to_string(getpid()) + ".png"))
          .string();
  ASSERT_TRUE(HOST_SavePng(pixels.data(), width, height, stride, path));
  const Picture p = ReadPng(path);
  std::filesystem::remove(path);
  ASSERT_EQ(p.width, width);
  ASSERT_EQ(p.height, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(p.at(x, y), pixels[y * stride + x] & 0xFFFFFF) << x << "," << y;
  EXPECT_FALSE(HOST_SavePng(pixels.data(), width, height, stride, "/nonexistent-dir/x.png"));
}

}  // namespace
