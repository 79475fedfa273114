// The pictures --png saves: the run-length deflate read back by libdeflate's
// own decompressor (which checks the stream and its checksum), and whole
// PNG files read back by libpng through cairo and by a strict reader here
// (every chunk's CRC, the stream's checksum, the filter undone).
#include "tools/host/host_png.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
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

// A long run of zeros, given at once without being read or as bytes, is
// written as it grows: what is pending after each piece is taken, and the
// stream's end holds only the run's last few repeats, however long the run
// (a packer that held the run to its end would hand over about 2.6 MB at
// the end of 300 million zeros, and a saved file would take it as one
// chunk).
TEST(HostPng, LongRunWrittenAsItGrows) {
  constexpr size_t kPiece = size_t{1} << 20;
  const std::vector<unsigned char> zeros(kPiece, 0);
  struct Way {
    const char* name;
    std::function<void(HOST_RunDeflater&)> add;
  };
  const Way ways[] = {
      {"zeros", [](HOST_RunDeflater& p) { p.AddZeros(kPiece); }},
      {"bytes", [&](HOST_RunDeflater& p) { p.Add(zeros.data(), zeros.size()); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // 300 pieces: about 300 million zeros, checked piece by piece.
    HOST_RunDeflater packer;
    const unsigned char seven = 7;
    packer.Add(&seven, 1);
    size_t total = 0;
    for (int piece = 0; piece < 300; ++piece) {
      way.add(packer);
      const std::string taken = packer.Take();
      total += taken.size();
      // 13 bits for each whole copy of 258 bytes: about 6.6 KB a piece.
      ASSERT_GT(taken.size(), kPiece / 258 * 13 / 8 - 8) << "piece " << piece;
      ASSERT_LT(taken.size(), kPiece / 258 * 13 / 8 + 8) << "piece " << piece;
    }
    EXPECT_LT(packer.Finish().size(), 16u);
    EXPECT_GT(total, 300 * kPiece / 258 * 13 / 8 - 300 * 8);
  }
  // And the stream is right: a shorter run read back whole.
  for (const Way& way : ways) {
    HOST_RunDeflater packer;
    std::string stream;
    const unsigned char seven = 7;
    packer.Add(&seven, 1);
    for (int piece = 0; piece < 20; ++piece) {
      way.add(packer);
      stream += packer.Take();
    }
    packer.Add(&seven, 1);
    stream += packer.Finish();
    std::vector<unsigned char> expected(20 * kPiece + 2, 0);
    expected.front() = expected.back() = 7;
    EXPECT_EQ(Inflate(stream, expected.size()), expected) << way.name;
  }
}

// A saved file read strictly: the signature, each chunk's CRC, one header,
// the stream inflated with its checksum checked, each row's filter undone.
// Empty when anything is wrong.
std::vector<uint32_t> ReadStrictly(const std::string& path, int* width, int* height,
                                   size_t* largest_chunk) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {};
  auto be32 = [&](size_t at) {
    return uint32_t{static_cast<unsigned char>(file[at])} << 24 |
           uint32_t{static_cast<unsigned char>(file[at + 1])} << 16 |
           uint32_t{static_cast<unsigned char>(file[at + 2])} << 8 |
           uint32_t{static_cast<unsigned char>(file[at + 3])};
  };
  std::string stream;
  *largest_chunk = 0;
  bool header = false, end = false;
  for (size_t at = 8; !end;) {
    if (at + 12 > file.size()) return {};
    const size_t length = be32(at);
    if (at + 12 + length > file.size()) return {};
    const std::string type = file.substr(at + 4, 4);
    if (libdeflate_crc32(0, file.data() + at + 4, 4 + length) != be32(at + 8 + length)) return {};
    if (type == "IHDR") {
      if (length != 13 || file.compare(at + 16, 5, std::string("\x08\x02\x00\x00\x00", 5)) != 0)
        return {};
      *width = static_cast<int>(be32(at + 8));
      *height = static_cast<int>(be32(at + 12));
      header = true;
    } else if (type == "IDAT") {
      stream += file.substr(at + 8, length);
      *largest_chunk = std::max(*largest_chunk, length);
    } else if (type == "IEND") {
      end = at + 12 == file.size();
      if (!end) return {};
    }
    at += 12 + length;
  }
  if (!header) return {};
  const size_t row = 1 + 3 * static_cast<size_t>(*width);
  const std::vector<unsigned char> raw = Inflate(stream, row * *height);
  if (raw.size() != row * *height) return {};
  std::vector<uint32_t> pixels;
  std::vector<unsigned char> above(row - 1, 0), current(row - 1);
  for (int y = 0; y < *height; ++y) {
    const unsigned char* line = raw.data() + y * row;
    for (size_t i = 0; i + 1 < row; ++i) {
      const unsigned char left = i >= 3 ? current[i - 3] : 0, up = above[i];
      const unsigned char corner = i >= 3 ? above[i - 3] : 0;
      unsigned char v = line[1 + i];
      switch (line[0]) {
        case 0: break;
        case 1: v += left; break;
        case 2: v += up; break;
        case 3: v += (left + up) / 2; break;
        case 4: {
          const int p = left + up - corner, pa = std::abs(p - left), pb = std::abs(p - up),
                    pc = std::abs(p - corner);
          v += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
          break;
        }
        default: return {};
      }
      current[i] = v;
    }
    for (size_t x = 0; x < (row - 1) / 3; ++x)
      pixels.push_back(uint32_t{current[3 * x]} << 16 | uint32_t{current[3 * x + 1]} << 8 |
                       current[3 * x + 2]);
    above.swap(current);
  }
  return pixels;
}

// Pictures made to meet every way a row is packed: pixels like the one
// above (runs of zeros around eight, the scans' step, and across rows),
// runs of one difference around 86 pixels (a copy of 258 bytes) and of one
// grey (its three bytes one value), pixels whose bytes repeat each other
// (coded byte by byte), noise of few values, widths around the scans'
// steps, the spare byte set at random, and rows padded. Each is saved and
// read back strictly with the same pixels, in chunks of about 64 KB.
TEST(HostPng, SavedPicturesReadBackExactly) {
  struct Picture {
    const char* name;
    int width, height;
    std::function<uint32_t(int, int, std::mt19937&)> pixel;
    int narrower = 9;  // also saved up to this many pixels narrower
  };
  const Picture pictures[] = {
      {"blank", 1024, 768, [](int, int, std::mt19937&) { return 0xFFFFFFu; }},
      {"bars", 700, 60,
       [](int x, int y, std::mt19937&) {
         // Bars of each length from 1 to 180 pixels, each of its colour,
         // a few rows tall, some grey.
         const int bar = (x + 13 * y) % 181;
         if (y % 7 < 2) return 0xFFFFFFu;
         if (y % 3 == 0) return 0x010101u * static_cast<uint32_t>(bar);
         return 0x123456u * static_cast<uint32_t>(bar / 4 + 1) & 0xFFFFFF;
       }},
      {"gaps", 301, 40,
       [](int x, int y, std::mt19937&) {
         // Stretches of zeros of every length up to 20 between single
         // pixels that differ from the one above.
         int at = 0, gap = 0;
         while (at + gap < x) at += ++gap + 1;
         return at + gap == x && y % 2 == 1 ? 0x00FF00u * static_cast<uint32_t>(y) : 0u;
       }},
      {"bytes alike", 97, 50,
       [](int, int, std::mt19937& random) {
         // Few byte values, so that bytes repeat the one before (across
         // pixels too) and pixels repeat their neighbours.
         const uint32_t v[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                               0xFFFFFF, 0x0101FF, 0xFF0101, 0x808080};
         return v[random() % 8];
       }},
      {"noise", 333, 33, [](int, int, std::mt19937& random) { return random() & 0xFFFFFF; }},
      {"runs across rows", 5, 2000,
       [](int x, int y, std::mt19937&) { return x == 4 && y % 500 == 0 ? 0x0u : 0xFFFFFFu; }},
      {"one pixel", 1, 1, [](int, int, std::mt19937&) { return 0x123456u; }},
      // Rows wider than the pieces a row is packed in (2^20 pixels).
      {"wide", (1 << 20) + 3, 3,
       [](int x, int y, std::mt19937&) {
         return (x + y) % 1000 < 10 ? 0x00FF00u : x % 3000 < 1500 ? 0xFFFFFFu : 0x0000FFu;
       },
       0},
  };
  std::mt19937 random(23);
  for (const Picture& picture : pictures) {
    for (int width = std::max(1, picture.width - picture.narrower); width <= picture.width;
         width += 3) {
      SCOPED_TRACE(std::string(picture.name) + " " + std::to_string(width));
      const size_t stride = static_cast<size_t>(width) + random() % 3;
      std::vector<uint32_t> pixels(stride * picture.height);
      for (int y = 0; y < picture.height; ++y)
        for (size_t x = 0; x < stride; ++x)
          pixels[y * stride + x] = (x < static_cast<size_t>(width)
                                        ? picture.pixel(static_cast<int>(x), y, random)
                                        : 0xDEADBEEFu) |
                                   (random() % 4 == 0 ? 0xFF000000u : 0u);
      const std::string path = (std::filesystem::temp_directory_path() /
                                ("pw-png-" + std::to_string(getpid()) + "-strict.png"))
                                   .string();
      ASSERT_TRUE(HOST_SavePng(pixels.data(), width, picture.height, stride, path));
      int w = 0, h = 0;
      size_t largest = 0;
      const std::vector<uint32_t> back = ReadStrictly(path, &w, &h, &largest);
      std::filesystem::remove(path);
      ASSERT_EQ(w, width);
      ASSERT_EQ(h, picture.height);
      ASSERT_EQ(back.size(), static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(back[y * w + x], pixels[y * stride + x] & 0xFFFFFF) << x << "," << y;
      // A chunk goes out once 64 KB are pending after a row: at most a
      // row's worth more (9 bits a byte).
      EXPECT_LE(largest, 65536u + 27 * static_cast<size_t>(width) / 8 + 64);
    }
  }
}

// A drawing's picture packs small: a blank one to a few bytes a row, and
// lines or fills that start and end on rows (runs of one difference) to a
// few bytes each, not three literals a pixel.
TEST(HostPng, DrawingsPackSmall) {
  const int width = 1024, height = 768;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFFFFFF);
  auto saved_size = [&] {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("pw-png-" + std::to_string(getpid()) + "-size.png"))
                                 .string();
    EXPECT_TRUE(HOST_SavePng(pixels.data(), width, height, width, path));
    const auto size = std::filesystem::file_size(path);
    std::filesystem::remove(path);
    return size;
  };
  EXPECT_LT(saved_size(), 40u * height);
  // 2,000 bars of 100 pixels, two rows tall, in 50 colours.
  for (int i = 0; i < 2000; ++i) {
    const int x0 = (i * 337) % (width - 100), y0 = (i * 211) % (height - 2);
    for (int y = y0; y < y0 + 2; ++y)
      for (int x = x0; x < x0 + 100; ++x)
        pixels[static_cast<size_t>(y) * width + x] = 0x0A1B2Cu * static_cast<uint32_t>(i % 50 + 1) & 0xFFFFFF;
  }
  EXPECT_LT(saved_size(), 40u * height + 2000u * 4 * 12);
}

}  // namespace
