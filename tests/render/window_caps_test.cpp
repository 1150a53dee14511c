/*
 * Checks the choices made when a window's device is set up: display and depth formats, vertex
 * processing, memory figures and minimum requirements, and the conversion of back buffer rows to
 * RGBA. The format choices are driven by a fake adapter that answers from a set and notes each
 * question, so both the result and the order of asking are checked. The rest are tables of inputs
 * and expected results. Each case builds its own adapter or log capture, so nothing carries over
 * between rows.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "render/KBackBufferPixels.h"
#include "render/KWindowCaps.h"
#include "tests/image/image_test_util.h"

namespace {

// A device that accepts the formats of a set and records what it was asked.
struct FakeAdapter {
  std::set<int32_t> accepted;
  // The questions in the order they came, refused ones included.
  std::vector<int32_t> asked;
};
// The callback handed to the format searches; lpUser must point to a FakeAdapter. It notes the
// format before answering, so a search that goes on after a match would show extra entries.
bool accepts(int32_t nFormat, void *lpUser) {
  FakeAdapter *lpAdapter = (FakeAdapter *)lpUser;
  lpAdapter->asked.push_back(nFormat);
  return lpAdapter->accepted.count(nFormat) > 0;
}

// Depths 24 and 32 share one walk, while 16 asks about R5G6B5 alone, even when the adapter would
// take X8R8G8B8. X1R5G5B5 is the last resort: it is returned without being asked about, so the
// result is not proof that the adapter accepts it.
TEST(WindowCaps, FullScreenFormatOrder) {
  struct {
    int32_t nDepth;
    std::set<int32_t> accepted;
    int32_t nExpected;
    std::vector<int32_t> asked;
  } cases[] = {
      {32, {K_FORMAT_X8R8G8B8, K_FORMAT_R5G6B5}, K_FORMAT_X8R8G8B8, {K_FORMAT_X8R8G8B8}},
      {24, {K_FORMAT_R5G6B5}, K_FORMAT_R5G6B5, {K_FORMAT_X8R8G8B8, K_FORMAT_R8G8B8, K_FORMAT_R5G6B5}},
      {16, {K_FORMAT_X8R8G8B8, K_FORMAT_R5G6B5}, K_FORMAT_R5G6B5, {K_FORMAT_R5G6B5}},
      {16, {K_FORMAT_X8R8G8B8}, K_FORMAT_X1R5G5B5, {K_FORMAT_R5G6B5}},
      {32, {}, K_FORMAT_X1R5G5B5, {K_FORMAT_X8R8G8B8, K_FORMAT_R8G8B8, K_FORMAT_R5G6B5}},
  };
  for (auto &c : cases) {
    FakeAdapter adapter;
    adapter.accepted = c.accepted;
    EXPECT_EQ(chooseFullscreenFormat(c.nDepth, accepts, &adapter), c.nExpected);
    EXPECT_EQ(adapter.asked, c.asked);
  }
  EXPECT_EQ(getFormatDepth(K_FORMAT_R5G6B5), 16);
  EXPECT_EQ(getFormatDepth(K_FORMAT_X1R5G5B5), 16);
  EXPECT_EQ(getFormatDepth(K_FORMAT_X8R8G8B8), 32);
  // R8G8B8 counts as 32 bits deep although its pixels take three bytes, so this figure must not be
  // used to work out row sizes.
  EXPECT_EQ(getFormatDepth(K_FORMAT_R8G8B8), 32);
}

// Asking for a stencil switches to a separate list, not a filter on the first: D16 is never tried
// there, and D24S8 wins over D15S1 because it comes earlier. Without a stencil, D15S1 may still be
// tried as a plain depth format.
TEST(WindowCaps, DepthStencilWalk) {
  struct {
    bool bStencil;
    std::set<int32_t> accepted;
    bool bFound;
    KDepthStencilFormat expected;
    std::vector<int32_t> asked;
  } cases[] = {
      {false, {K_FORMAT_D16}, true, {K_FORMAT_D16, 16, 0}, {K_FORMAT_D16}},
      {true, {K_FORMAT_D16}, false, {K_FORMAT_UNKNOWN, 0, 0}, {K_FORMAT_D24S8, K_FORMAT_D24X4S4, K_FORMAT_D15S1}},
      {true, {K_FORMAT_D15S1, K_FORMAT_D24S8}, true, {K_FORMAT_D24S8, 24, 8}, {K_FORMAT_D24S8}},
      {true, {K_FORMAT_D15S1}, true, {K_FORMAT_D15S1, 15, 1}, {K_FORMAT_D24S8, K_FORMAT_D24X4S4, K_FORMAT_D15S1}},
      {false, {K_FORMAT_D32}, true, {K_FORMAT_D32, 32, 0},
       {K_FORMAT_D16, K_FORMAT_D15S1, K_FORMAT_D24X8, K_FORMAT_D32}},
  };
  for (auto &c : cases) {
    FakeAdapter adapter;
    adapter.accepted = c.accepted;
    // Starting from -1 shows that a failed search also writes the result, as UNKNOWN with 0 bits,
    // and does not leave the caller's values in place.
    KDepthStencilFormat result = {-1, -1, -1};
    EXPECT_EQ(findDepthStencilFormat(c.bStencil, accepts, &adapter, &result), c.bFound);
    EXPECT_EQ(result.nFormat, c.expected.nFormat);
    EXPECT_EQ(result.nDepthBits, c.expected.nDepthBits);
    EXPECT_EQ(result.nStencilBits, c.expected.nStencilBits);
    EXPECT_EQ(adapter.asked, c.asked);
  }
}

TEST(WindowCaps, VertexProcessing) {
  EXPECT_TRUE(useHardwareVertexProcessing(true, "llvmpipe"));
  EXPECT_FALSE(useHardwareVertexProcessing(false, "llvmpipe"));
  // The device can process vertices in hardware, but this adapter name is turned down all the
  // same. The similar name below is accepted.
  EXPECT_FALSE(useHardwareVertexProcessing(true, "Mobile Intel(R) 965 Express Chipset Family"));
  EXPECT_TRUE(useHardwareVertexProcessing(true, "Mobile Intel(R) 945"));
}

TEST(WindowCaps, MemoryFiguresRoundUpIn64Bits) {
  EXPECT_EQ(bytesToKB(0), 0u);
  EXPECT_EQ(bytesToKB(1), 1u);
  EXPECT_EQ(bytesToKB(1024), 1u);
  // The figure is one byte short of 4189184 * 1024, and also of 4091 * 1048576, so rounding down
  // would lose a whole unit in both results.
  EXPECT_EQ(bytesToKB(4289724415u), 4189184u);  // what Wine's DirectDraw reports
  EXPECT_EQ(bytesToMB(4289724415u), 4091u);
  EXPECT_EQ(bytesToMB(4294967295u), 4096u);  // wraps to 0 in 32 bits
  EXPECT_EQ(bytesToKB(4294967295u), 4194304u);
  EXPECT_EQ(bytesToMB(4194304), 4u);
  // A first figure of 0 gives way to the second; any other value is used as it is, even when it is
  // larger.
  EXPECT_EQ(getVideoMemoryFigure(0, 500), 500u);
  EXPECT_EQ(getVideoMemoryFigure(4289724415u, 500), 4289724415u);
}

// Both texture sides must reach the minimum, so 8192x2048 fails for 4096. A limit of 0x0 or a
// memory figure of 0 skips its check instead of failing it. Memory equal to the minimum is enough.
TEST(WindowCaps, Requirements) {
  struct {
    int32_t nMaxWidth, nMaxHeight, nMinTexture;
    uint64_t nMemory, nMinMemory;
    bool bMet;
    const char *lpszLine;
  } cases[] = {
      {2048, 2048, 512, 1u << 30, 4194304, true, ""},
      {2048, 2048, 4096, 1u << 30, 4194304, false, "D3D9: minimum requirement of 4096x4096 textures not met, ERROR"},
      {8192, 2048, 4096, 1u << 30, 4194304, false, "4096x4096 textures not met"},
      {0, 0, 1 << 20, 1u << 30, 4194304, true, ""},
      {8192, 8192, 1 << 20, 1u << 30, 4194304, false, "minimum requirement of 1048576x1048576 textures"},
      {8192, 8192, 512, 0, 4194304, true, ""},
      {8192, 8192, 512, 4289724415u, 4294967295u, false,
       "D3D9: minimum requirement of 4096 MB of VRAM not met, ERROR"},
      {8192, 8192, 512, 4289724415u, 4289724415u, true, ""},
  };
  for (auto &c : cases) {
    // Created inside the loop, so the text of one row cannot satisfy or spoil the next.
    LogCapture log;
    EXPECT_EQ(checkWindowRequirements("D3D9: ", c.nMaxWidth, c.nMaxHeight, c.nMinTexture, c.nMemory, c.nMinMemory),
              c.bMet);
    if (*c.lpszLine) {
      EXPECT_NE(log.text().find(c.lpszLine), std::string::npos) << log.text();
    } else {
      // A met requirement must log nothing at all.
      EXPECT_EQ(log.text(), "");
    }
  }
}

// Bytes are listed in memory order, low byte first, while the results have red in the lowest byte.
// The stored alpha or unused bits are ignored and 255 is written. Four-bit channels are repeated
// and not shifted: 0x5A, 0x0F is the value 0x0F5A, whose F, 5 and A become FF, 55 and AA.
TEST(BackBufferPixels, EveryFormatBecomesOpaqueRgba) {
  struct {
    int32_t nFormat;
    std::vector<uint8_t> bytes;  // two pixels as they lie in memory
    std::vector<uint32_t> expected;
  } cases[] = {
      // 0xF800 is full red, 0x07E0 full green: 31 x 8 = 248, 63 x 4 = 252.
      {K_FORMAT_R5G6B5, {0x00, 0xF8, 0xE0, 0x07}, {0xFF0000F8u, 0xFF00FC00u}},
      {K_FORMAT_X1R5G5B5, {0x1F, 0x80, 0x00, 0x7C}, {0xFFF80000u, 0xFF0000F8u}},
      {K_FORMAT_A1R5G5B5, {0xE0, 0x03, 0x00, 0x00}, {0xFF00F800u, 0xFF000000u}},
      {K_FORMAT_A4R4G4B4, {0x5A, 0x0F, 0x00, 0xF0}, {0xFFAA55FFu, 0xFF000000u}},
      {K_FORMAT_X8R8G8B8, {0x11, 0x22, 0x33, 0x00, 0xAA, 0xBB, 0xCC, 0x80}, {0xFF112233u, 0xFFAABBCCu}},
      {K_FORMAT_A8R8G8B8, {0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0}, {0xFF010203u, 0xFF000000u}},
      {K_FORMAT_R8G8B8, {0x11, 0x22, 0x33, 0xAA, 0xBB, 0xCC}, {0xFF112233u, 0xFFAABBCCu}},
  };
  for (auto &c : cases) {
    // The conversion is told to read two pixels, so a row of the table with too few bytes must
    // stop the test before it reads past the end.
    ASSERT_EQ(c.bytes.size(), (size_t)(2 * getBackBufferPixelBytes(c.nFormat))) << c.nFormat;
    uint32_t out[2] = {0, 0};
    convertBackBufferRow(c.nFormat, c.bytes.data(), 2, out);
    EXPECT_EQ(out[0], c.expected[0]) << std::hex << c.nFormat << " " << out[0];
    EXPECT_EQ(out[1], c.expected[1]) << std::hex << c.nFormat << " " << out[1];
  }
}

}  // namespace
