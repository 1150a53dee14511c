// The OpenGL window's decisions from the driver's strings: version, the
// software rule, the extension probes and the entry points they find, the
// swap interval and the stencil threshold.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "render/gl/KGLCaps.h"

namespace {

// A driver's entry points: the names it knows, and every name asked for.
struct FakeDriver {
  // A test erases a name from this set to play a driver that lacks that entry.
  std::set<std::string> known;
  // Filled for names that are not found as well, so an empty set proves that no lookup was made at
  // all.
  std::set<std::string> asked;
};

// The probe hands lpUser back on each lookup, so every test brings its own driver and no global
// state is needed. The address returned is the driver's own: a test can tell a found entry from
// the adapter by comparing it with &driver, but must not call it.
void *lookUp(const char *lpszName, void *lpUser) {
  FakeDriver *lpDriver = (FakeDriver *)lpUser;
  lpDriver->asked.insert(lpszName);
  // Any non-null address stands for a found entry.
  return lpDriver->known.count(lpszName) ? (void *)lpDriver : nullptr;
}

// The body is empty because the tests only compare its address.
void K_GLAPI adapter(unsigned int, unsigned int, unsigned int, unsigned int) {}

// An entry that a probe newly depends on has to be added here too, or lookUp answers null and the
// cases that expect the full set fail.
const std::set<std::string> kEveryEntry = {
    "wglSwapIntervalEXT", "glMultiTexCoord2fARB", "glActiveTextureARB", "glClientActiveTextureARB",
    "glGenBuffersARB", "glBindBufferARB", "glBufferDataARB", "glDeleteBuffersARB", "glProgramStringARB",
    "glBindProgramARB", "glGenProgramsARB", "glDeleteProgramsARB", "glProgramLocalParameter4fARB",
    "glBlendFuncSeparateEXT", "wglChoosePixelFormatARB", "wglCreatePbufferARB", "wglGetPbufferDCARB",
    "wglReleasePbufferDCARB", "wglDestroyPbufferARB", "wglBindTexImageARB", "wglReleaseTexImageARB",
    "wglQueryPbufferARB"};

// GL_EXT_vertex_array_bgra is left out, which is why the "everything" row still expects its last
// flag to be false.
const char kEveryExtension[] =
    "GL_ARB_multitexture GL_EXT_texture_rectangle GL_EXT_swap_control GL_ARB_vertex_buffer_object "
    "GL_ARB_shading_language_100 GL_ARB_shader_objects GL_ARB_fragment_program";
const char kEveryWglExtension[] = "WGL_ARB_extensions_string WGL_ARB_pbuffer WGL_ARB_render_texture WGL_ARB_pixel_format";

// Only the leading number counts: "1.1.0" stops at the second dot and gives 1.1, and "2.1 Mesa
// 20.3.5" ignores the later digits. Text that does not begin with a number gives 0.0, while a null
// string gives 1.0, so null and empty must stay separate cases.
TEST(GLCaps, VersionStrings) {
  struct {
    const char *lpszVersion;
    double fVersion;
  } cases[] = {
      {"4.5 (Compatibility Profile) Mesa 23.2.1", 4.5},
      {"2.1 Mesa 20.3.5", 2.1},
      {"1.1.0", 1.1},
      {"3.0 - Build 8.15.10.2900", 3.0},
      {nullptr, 1.0},  // no string at all
      {"", 0.0},
      {"OpenGL ES 3.2", 0.0},
  };
  for (const auto &c : cases) {
    EXPECT_DOUBLE_EQ(parseGLVersion(c.lpszVersion), c.fVersion) << (c.lpszVersion ? c.lpszVersion : "(null)");
  }
}

// The renderer name "GDI Generic", in any case and from any vendor, loses acceleration and warns.
// The vendor "Microsoft Corporation" with another renderer only warns. The shortened pair "GDI"
// and "Microsoft" does neither, so part of a name is no match, and null strings count as
// accelerated.
TEST(GLCaps, SoftwareRule) {
  struct {
    const char *lpszRenderer;
    const char *lpszVendor;
    bool bAccelerated;
    bool bWarn;
  } cases[] = {
      {"GDI Generic", "Microsoft Corporation", false, true},
      {"gdi GENERIC", "Someone", false, true},
      {"Direct3D wrapper", "Microsoft Corporation", true, true},
      {"Direct3D wrapper", "MICROSOFT CORPORATION", true, true},
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa/X.org", true, false},
      {"GDI", "Microsoft", true, false},
      {nullptr, nullptr, true, false},
  };
  for (const auto &c : cases) {
    // Starts as the opposite of the expected value, so the check fails if the function leaves the
    // flag unwritten.
    bool bWarn = !c.bWarn;
    EXPECT_EQ(isAcceleratedRenderer(c.lpszRenderer, c.lpszVendor, &bWarn), c.bAccelerated)
        << (c.lpszRenderer ? c.lpszRenderer : "(null)");
    EXPECT_EQ(bWarn, c.bWarn) << (c.lpszRenderer ? c.lpszRenderer : "(null)");
  }
}

// A name in the extension string is not enough where entry points are needed: one missing entry
// turns the whole feature off. Pixel shaders need more than GL_ARB_fragment_program and
// GL_ARB_shading_language_100, even at version 2.0.
TEST(GLCaps, ExtensionStringsGiveTheirFlags) {
  struct Case {
    const char *lpszName;
    const char *lpszExtensions;
    // Decides the edge clamp on its own: from 1.2 the mode is 2 with no clamp extension named, so
    // the rows at 1.5 and 2.0 expect 2 as well. Below that, the EXT name gives 2, the SGIS name 1
    // and neither 0.
    double fVersion;
    std::set<std::string> missing;  // entries the driver lacks
    KGLCaps expected;               // bRenderTargets from the GL probe alone: always false
  } cases[] = {
      {"everything", kEveryExtension, 2.1, {}, {true, true, true, 2, true, true, false, false}},
      {"nothing", "", 1.1, {}, {false, false, false, 0, false, false, false, false}},
      {"NV rectangles", "GL_NV_texture_rectangle", 1.1, {}, {true, false, false, 0, false, false, false, false}},
      {"swap control named but missing", "GL_EXT_swap_control", 1.1, {"wglSwapIntervalEXT"},
       {false, false, false, 0, false, false, false, false}},
      {"one multitexture entry missing", "GL_ARB_multitexture", 1.1, {"glClientActiveTextureARB"},
       {false, false, false, 0, false, false, false, false}},
      {"edge clamp by version", "", 1.2, {}, {false, false, false, 2, false, false, false, false}},
      {"edge clamp by EXT", "GL_EXT_texture_edge_clamp", 1.1, {},
       {false, false, false, 2, false, false, false, false}},
      {"edge clamp by SGIS", "GL_SGIS_texture_edge_clamp", 1.1, {},
       {false, false, false, 1, false, false, false, false}},
      {"one VBO entry missing", "GL_ARB_vertex_buffer_object", 1.5, {"glBufferDataARB"},
       {false, false, false, 2, false, false, false, false}},
      {"BGRA colour arrays", "GL_EXT_vertex_array_bgra", 1.1, {}, {false, false, false, 0, false, false, false, true}},
      {"the fragment program alone is not enough", "GL_ARB_fragment_program GL_ARB_shading_language_100", 2.0, {},
       {false, false, false, 2, false, false, false, false}},
  };
  for (const Case &c : cases) {
    FakeDriver driver;
    for (const std::string &name : kEveryEntry)
      if (!c.missing.count(name)) driver.known.insert(name);
    // Most flags start true and the clamp mode starts at 9, so a field the probe fails to reset
    // shows up as a wrong value.
    KGLCaps caps = {true, true, true, 9, false, true, true, true};
    KGLEntryPoints entries = {};
    probeGLExtensions(c.lpszExtensions, c.fVersion, lookUp, &driver, adapter, &caps, &entries);
    EXPECT_EQ(caps.bRectangleTextures, c.expected.bRectangleTextures) << c.lpszName;
    EXPECT_EQ(caps.bSwapControl, c.expected.bSwapControl) << c.lpszName;
    EXPECT_EQ(caps.bMultiTexture, c.expected.bMultiTexture) << c.lpszName;
    EXPECT_EQ(caps.nEdgeClampMode, c.expected.nEdgeClampMode) << c.lpszName;
    EXPECT_EQ(caps.bVBO, c.expected.bVBO) << c.lpszName;
    EXPECT_EQ(caps.bPixelShaders, c.expected.bPixelShaders) << c.lpszName;
    EXPECT_EQ(caps.bVertexArrayBGRA, c.expected.bVertexArrayBGRA) << c.lpszName;
    // The flag went in as true, so the GL probe clears it. Run after probeWGLExtensions on the
    // same caps, it would wipe out that probe's result.
    EXPECT_FALSE(caps.bRenderTargets) << c.lpszName;
    // A buffer set that is not whole is not kept.
    if (!caps.bVBO) {
      EXPECT_EQ(entries.glBufferDataARB, nullptr) << c.lpszName;
      // In the row without glBufferDataARB the driver does know this entry, yet it must still come
      // out null.
      EXPECT_EQ(entries.glGenBuffersARB, nullptr) << c.lpszName;
    }
    // Holds for the empty extension string too, so blending has an entry to call in every row.
    EXPECT_NE(entries.glBlendFuncSeparate, nullptr) << c.lpszName;
  }
}

TEST(GLCaps, BlendEntryIsTheDriversOrTheAdapter) {
  FakeDriver driver;
  driver.known = kEveryEntry;
  KGLCaps caps = {};
  KGLEntryPoints entries = {};
  probeGLExtensions("GL_ARB_multitexture", 1.1, lookUp, &driver, adapter, &caps, &entries);
  EXPECT_EQ((void *)entries.glBlendFuncSeparate, (void *)&driver);

  driver.known.erase("glBlendFuncSeparateEXT");
  // The same entries are passed again, so the probe has to replace the driver's pointer left by
  // the first call.
  probeGLExtensions("GL_ARB_multitexture", 1.1, lookUp, &driver, adapter, &caps, &entries);
  EXPECT_EQ(entries.glBlendFuncSeparate, &adapter);

  // No extension string: no probe asks the driver anything, the adapter blends.
  FakeDriver silent;
  silent.known = kEveryEntry;
  entries = KGLEntryPoints();
  // Stale values again, which the probe must clear even when it has no string to read.
  caps = {true, true, true, 2, false, true, true, true};
  // A null string differs from an empty one: version 4.5 would otherwise give clamp mode 2, but
  // the mode ends at 0.
  probeGLExtensions(nullptr, 4.5, lookUp, &silent, adapter, &caps, &entries);
  EXPECT_TRUE(silent.asked.empty());
  EXPECT_EQ(entries.glBlendFuncSeparate, &adapter);
  EXPECT_FALSE(caps.bRectangleTextures);
  EXPECT_EQ(caps.nEdgeClampMode, 0);
}

// The extension names are checked before any lookup, so a list without WGL_ARB_render_texture
// leaves the driver unasked. With the names present the entries are looked up, and a single
// missing one is enough to refuse render targets.
TEST(GLCaps, RenderTargetsNeedTheThreeWglNamesAndEightEntries) {
  struct {
    const char *lpszName;
    const char *lpszExtensions;
    const char *lpszMissing;
    bool bRenderTargets;
    bool bAsked;
  } cases[] = {
      {"all three", kEveryWglExtension, nullptr, true, true},
      {"no render texture", "WGL_ARB_pbuffer WGL_ARB_pixel_format", nullptr, false, false},
      {"no string", nullptr, nullptr, false, false},
      {"one entry missing", kEveryWglExtension, "wglQueryPbufferARB", false, true},
  };
  for (const auto &c : cases) {
    FakeDriver driver;
    driver.known = kEveryEntry;
    // Null means that nothing is missing; erase would otherwise build a std::string from a null
    // pointer, which is undefined.
    if (c.lpszMissing) driver.known.erase(c.lpszMissing);
    KGLCaps caps = {};
    KGLEntryPoints entries = {};
    probeWGLExtensions(c.lpszExtensions, lookUp, &driver, &caps, &entries);
    EXPECT_EQ(caps.bRenderTargets, c.bRenderTargets) << c.lpszName;
    EXPECT_EQ(!driver.asked.empty(), c.bAsked) << c.lpszName;
  }
}

// A rate of -1 gives interval 0, so the swap does not wait for the retrace; 0 and 30 both give 1.
// The threshold is held to the range 0 to 1, and 0.5 passes unchanged.
TEST(GLCaps, SwapIntervalAndStencilThreshold) {
  EXPECT_EQ(getSwapInterval(-1), 0);
  EXPECT_EQ(getSwapInterval(0), 1);
  EXPECT_EQ(getSwapInterval(30), 1);
  EXPECT_FLOAT_EQ(clampStencilThreshold(1.5f), 1.0f);
  EXPECT_FLOAT_EQ(clampStencilThreshold(-0.5f), 0.0f);
  EXPECT_FLOAT_EQ(clampStencilThreshold(0.5f), 0.5f);
}

}  // namespace
