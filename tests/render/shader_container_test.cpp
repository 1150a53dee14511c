// The frame check of Direct3D 11 shader containers on the built-in ones and
// on cut and inflated copies of them, the checksum the assembler wrote
// against the engine's own computation of it, and the built-ins' level-9
// maps against the constant buffers' layout.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <vector>

#include "render/KShaderContainer.h"
#include "shaders/KBuiltinShaders.h"

namespace {

struct Builtin {
  const char *lpszName;
  const unsigned char *lpBytes;
  size_t nSize;
};

#define BUILTIN(name) {#name, name, sizeof(name)}
const Builtin kBuiltins[] = {
    BUILTIN(d3d11VertexTextured), BUILTIN(d3d11VertexColoured), BUILTIN(d3d11VertexCopy),
    BUILTIN(d3d11VertexMasked), BUILTIN(d3d11PixelStencil), BUILTIN(d3d11PixelStencilInverted),
    BUILTIN(d3d11PixelColour), BUILTIN(d3d11PixelCopy), BUILTIN(d3d11PixelTinted),
    BUILTIN(d3d11PixelAlphaTest), BUILTIN(d3d11PixelMasked), BUILTIN(d3d11TextShader),
    BUILTIN(d3d11OutlineShader), BUILTIN(d3d11YuvToRgb)};
#undef BUILTIN

typedef std::vector<unsigned char> Bytes;

uint32_t wordAt(const Bytes &bytes, size_t nAt) {
  uint32_t n;
  memcpy(&n, bytes.data() + nAt, 4);
  return n;
}

void setWord(Bytes &bytes, size_t nAt, uint32_t n) { memcpy(bytes.data() + nAt, &n, 4); }

// Offset of the chunk with this tag.
size_t chunkAt(const Bytes &bytes, const char *lpszTag) {
  for (uint32_t i = 0; i < wordAt(bytes, 28); i++) {
    size_t nAt = wordAt(bytes, 32 + 4 * i);
    if (!memcmp(bytes.data() + nAt, lpszTag, 4)) return nAt;
  }
  return 0;
}

TEST(ShaderContainer, BuiltinsPassWithTheirChecksums) {
  for (const Builtin &builtin : kBuiltins) {
    const char *lpszProblem = nullptr;
    EXPECT_TRUE(kCheckShaderContainer(builtin.lpBytes, builtin.nSize, &lpszProblem))
        << builtin.lpszName << ": " << (lpszProblem ? lpszProblem : "");
    uint8_t digest[16];
    kShaderContainerChecksum(builtin.lpBytes, builtin.nSize, digest);
    EXPECT_EQ(0, memcmp(digest, builtin.lpBytes + 4, 16)) << builtin.lpszName;
  }
}

// The level-9 part of each built-in against the buffers' layout: a vertex
// part takes the three matrices of b0 (12 registers) as c0 to c11, a pixel
// part that reads minAlpha takes b0's first 5 registers (the four game
// parameters, then minAlpha) as c0 to c4, and every constant register its
// program reads is one the map fills or the program defines itself.
TEST(ShaderContainer, Level9MapsFollowTheBufferLayout) {
  struct Expected {
    const char *lpszName;
    uint16_t nRegisters;  // of b0 mapped to c0; 0 for no map
  };
  const Expected expected[] = {
      {"d3d11VertexTextured", 12}, {"d3d11VertexColoured", 12}, {"d3d11VertexCopy", 12}, {"d3d11VertexMasked", 12},
      {"d3d11PixelStencil", 5},    {"d3d11PixelStencilInverted", 5}, {"d3d11PixelColour", 0}, {"d3d11PixelCopy", 0},
      {"d3d11PixelTinted", 0},     {"d3d11PixelAlphaTest", 5},   {"d3d11PixelMasked", 5},   {"d3d11TextShader", 0},
      {"d3d11OutlineShader", 0},   {"d3d11YuvToRgb", 0}};
  ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), sizeof(kBuiltins) / sizeof(kBuiltins[0]));
  for (size_t i = 0; i < sizeof(kBuiltins) / sizeof(kBuiltins[0]); i++) {
    const Builtin &builtin = kBuiltins[i];
    SCOPED_TRACE(builtin.lpszName);
    ASSERT_STREQ(expected[i].lpszName, builtin.lpszName);
    Bytes bytes(builtin.lpBytes, builtin.lpBytes + builtin.nSize);
    size_t nPart = chunkAt(bytes, "Aon9") + 8;
    ASSERT_GT(nPart, 8u);
    uint16_t tables[10];
    memcpy(tables, bytes.data() + nPart + 16, sizeof(tables));
    // Entries: target register, buffer, first register, count, 4 bytes of conversions.
    uint16_t nMapped = 0;
    if (expected[i].nRegisters) {
      ASSERT_EQ(tables[0], 1);
      uint16_t entry[4];
      memcpy(entry, bytes.data() + nPart + tables[1], sizeof(entry));
      EXPECT_EQ(entry[0], 0);
      EXPECT_EQ(entry[1], 0);
      EXPECT_EQ(entry[2], 0);
      EXPECT_EQ(entry[3], expected[i].nRegisters);
      nMapped = entry[3];
    } else {
      EXPECT_EQ(tables[0], 0);
    }
    // Constant registers (type 2) the program reads, outside the map, were defined by it.
    size_t nAt = nPart + wordAt(bytes, nPart + 12) + 4, nEnd = nPart + wordAt(bytes, nPart);
    std::vector<bool> defined(256);
    for (uint32_t nToken; nAt < nEnd && (nToken = wordAt(bytes, nAt)) != 0xffff;) {
      uint32_t nLength = (nToken & 0xffff) == 0xfffe ? (nToken >> 16) & 0x7fff : (nToken >> 24) & 0xf;
      for (uint32_t k = 1; k <= nLength && (nToken & 0xffff) != 0xfffe; k++) {
        uint32_t nParameter = wordAt(bytes, nAt + 4 * k), nNumber = nParameter & 0x7ff;
        uint32_t nType = ((nParameter >> 28) & 7) | ((nParameter >> 8) & 0x18);
        if (nType != 2 || nNumber >= 256) continue;
        if ((nToken & 0xffff) == 0x51 && k == 1) {
          defined[nNumber] = true;
          break;  // the rest are the defined values
        }
        EXPECT_TRUE(nNumber < nMapped || defined[nNumber]) << "c" << nNumber << " read unmapped";
      }
      nAt += 4 * (nLength + 1);
    }
  }
}

TEST(ShaderContainer, CutAndInflatedCopiesFail) {
  struct Damage {
    const char *lpszWhat;
    std::function<void(Bytes &)> damage;
    const char *lpszProblem;
  };
  const Damage damages[] = {
      {"cut inside the header", [](Bytes &b) { b.resize(20); }, "shorter than a container header"},
      {"cut at the end", [](Bytes &b) { b.resize(b.size() - 4); }, "its size is not the size given"},
      {"cut, with the size to match", [](Bytes &b) { b.resize(b.size() - 4); setWord(b, 24, (uint32_t)b.size()); },
       "a chunk runs past the end"},
      {"grown past 64 KB", [](Bytes &b) { b.resize(65536); setWord(b, 24, 65536); }, "too large"},
      {"another tag", [](Bytes &b) { b[0] = 'X'; }, "not a container"},
      {"version 2", [](Bytes &b) { setWord(b, 20, 2); }, "not a container"},
      {"a huge chunk count", [](Bytes &b) { setWord(b, 28, 0x40000000); }, "the chunk table runs past the end"},
      {"an offset past the end", [](Bytes &b) { setWord(b, 32, (uint32_t)b.size() - 4); },
       "a chunk outside the container"},
      {"an offset into the header", [](Bytes &b) { setWord(b, 32, 8); }, "a chunk outside the container"},
      {"a wrapping offset", [](Bytes &b) { setWord(b, 32, 0xfffffffc); }, "a chunk outside the container"},
      {"an inflated chunk", [](Bytes &b) { setWord(b, chunkAt(b, "RDEF") + 4, 0xfffffff0); },
       "a chunk runs past the end"},
      {"no program", [](Bytes &b) { memcpy(b.data() + chunkAt(b, "SHDR"), "SHDX", 4); },
       "no shader model 4 program"},
      {"a level-9 program outside", [](Bytes &b) { setWord(b, chunkAt(b, "Aon9") + 8 + 12, 0x10000); },
       "a level-9 program outside its part"},
      {"a level-9 program inside its header", [](Bytes &b) { setWord(b, chunkAt(b, "Aon9") + 8 + 12, 4); },
       "a level-9 program outside its part"},
      {"a level-9 part cut to its first words",
       [](Bytes &b) { setWord(b, chunkAt(b, "Aon9") + 4, 8); }, "a level-9 part without its header"},
      {"a level-9 program without its end",
       [](Bytes &b) {
         size_t nAt = chunkAt(b, "Aon9");
         setWord(b, nAt + 8 + wordAt(b, nAt + 4) - 4, 0);  // a nop
       },
       "no end token"},
  };
  Bytes original(d3d11PixelAlphaTest, d3d11PixelAlphaTest + sizeof(d3d11PixelAlphaTest));
  for (const Damage &d : damages) {
    Bytes bytes = original;
    d.damage(bytes);
    // An exact-size copy, so that the sanitizer sees any read past the end.
    Bytes exact(bytes.begin(), bytes.end());
    const char *lpszProblem = nullptr;
    EXPECT_FALSE(kCheckShaderContainer(exact.data(), exact.size(), &lpszProblem)) << d.lpszWhat;
    EXPECT_STREQ(d.lpszProblem, lpszProblem ? lpszProblem : "") << d.lpszWhat;
  }
  EXPECT_FALSE(kCheckShaderContainer(nullptr, 0, nullptr));
}

}  // namespace
