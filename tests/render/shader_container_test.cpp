// The frame check of Direct3D 11 shader containers on the built-in ones and
// on cut and inflated copies of them, and the checksum the assembler wrote
// against the engine's own computation of it.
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
