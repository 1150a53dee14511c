// The Direct3D 11 pixel shader on a real device under Wine, given to the
// program class as the window gives it its device: loading from memory and
// from a file, damaged and empty containers, a second load, and the release
// and rebuild of every program that a switch to full screen makes.
#include <windows.h>
#include <d3d11.h>

#include <gtest/gtest.h>

#include <string>

#include "render/d3d11/KPixelShaderD3D11.h"
#include "render/d3d11/KShaderProgramD3D11.h"
#include "shaders/KBuiltinShaders.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_files.h"

namespace {

// The entry point is looked up by name at run time, so its signature is spelled out here. The cast
// from GetProcAddress hides a wrong argument order or calling convention from the compiler.
typedef HRESULT(WINAPI *CreateDeviceFn)(IDXGIAdapter *, D3D_DRIVER_TYPE, HMODULE, UINT, const D3D_FEATURE_LEVEL *,
                                         UINT, UINT, ID3D11Device **, D3D_FEATURE_LEVEL *, ID3D11DeviceContext **);

// Each test gets its own device, placed in the static members of KShaderProgramD3D11. Shaders are
// locals of the test bodies, so they are destroyed before TearDown releases that device.
class D3D11PixelShader : public testing::Test {
protected:
  void SetUp() override {
    _hD3D11 = LoadLibraryA("d3d11.dll");
    ASSERT_NE(nullptr, _hD3D11);
    CreateDeviceFn create = (CreateDeviceFn)(void *)GetProcAddress(_hD3D11, "D3D11CreateDevice");
    // The list holds this one level, so creation gives a 10_0 device or fails; it can't fall back
    // to a lower one.
    D3D_FEATURE_LEVEL nLevel = D3D_FEATURE_LEVEL_10_0;
    ASSERT_TRUE(SUCCEEDED(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &nLevel, 1, D3D11_SDK_VERSION,
                                 &KShaderProgramD3D11::_lpDevice, nullptr, &KShaderProgramD3D11::_lpContext)));
  }
  // Runs even when an assertion in SetUp failed, hence the null checks. The library goes last
  // because the code behind both Release calls lives in it.
  void TearDown() override {
    if (KShaderProgramD3D11::_lpContext) KShaderProgramD3D11::_lpContext->Release();
    if (KShaderProgramD3D11::_lpDevice) KShaderProgramD3D11::_lpDevice->Release();
    KShaderProgramD3D11::_lpContext = nullptr;
    KShaderProgramD3D11::_lpDevice = nullptr;
    FreeLibrary(_hD3D11);
  }

  // A program with only some of its three objects built counts as not whole, and so does a null
  // one.
  static bool whole(const KShaderProgramD3D11 *lpProgram) {
    return lpProgram && lpProgram->vertexShader && lpProgram->pixelShader && lpProgram->inputLayout;
  }

  HMODULE _hD3D11 = nullptr;
};

TEST_F(D3D11PixelShader, LoadsFromMemoryAndAgainInPlace) {
  KPixelShaderD3D11 shader;
  ASSERT_TRUE(shader.loadShaderFromPtr(d3d11TextShader, sizeof(d3d11TextShader)));
  EXPECT_TRUE(whole(shader._lpProgram));
  EXPECT_EQ((int32_t)sizeof(d3d11TextShader), shader._nBytecodeSize);
  // Loaded over the first shader with no freeShader between.
  ASSERT_TRUE(shader.loadShaderFromPtr(d3d11YuvToRgb, sizeof(d3d11YuvToRgb)));
  EXPECT_TRUE(whole(shader._lpProgram));
  EXPECT_EQ((int32_t)sizeof(d3d11YuvToRgb), shader._nBytecodeSize);
  shader.freeShader();
  EXPECT_EQ(nullptr, shader._lpProgram);
  EXPECT_EQ(nullptr, shader._lpBytecode);
}

TEST_F(D3D11PixelShader, LoadsFromAFile) {
  std::string path = workFile("outline.cso");
  // The length is given because a container is binary: a zero byte would otherwise end the string
  // early.
  ASSERT_TRUE(writeFile(path, std::string((const char *)d3d11OutlineShader, sizeof(d3d11OutlineShader))));
  KPixelShaderD3D11 shader;
  EXPECT_TRUE(shader.loadShader(path.c_str()));
  EXPECT_TRUE(whole(shader._lpProgram));
}

TEST_F(D3D11PixelShader, EmptyAndDamagedContainersFailWithALine) {
  struct Case {
    const void *lpData;
    int32_t nSize;
    const char *lpszLine;
  };
  // The first case keeps a good pointer, so only the size can refuse it. The second cuts a real
  // container to 100 bytes. The third starts four bytes in, past the container's opening mark.
  const Case cases[] = {
      {d3d11TextShader, 0, "D3D11: pixel shader of 0 bytes is damaged (empty), ERROR"},
      {d3d11TextShader, 100, "D3D11: pixel shader of 100 bytes is damaged (its size is not the size given), ERROR"},
      {d3d11VertexTextured + 4, 64, "D3D11: pixel shader of 64 bytes is damaged (not a container), ERROR"},
  };
  // Starting from a good load makes the first case show that a failed load also drops the earlier
  // program and bytecode.
  KPixelShaderD3D11 shader;
  ASSERT_TRUE(shader.loadShaderFromPtr(d3d11TextShader, sizeof(d3d11TextShader)));
  for (const Case &c : cases) {
    // A new capture for each case, so the count of one belongs to this load.
    LogCapture log;
    EXPECT_FALSE(shader.loadShaderFromPtr(c.lpData, c.nSize)) << c.lpszLine;
    EXPECT_EQ(1, log.count(c.lpszLine)) << log.text();
    EXPECT_EQ(nullptr, shader._lpProgram);
    EXPECT_EQ(nullptr, shader._lpBytecode);
  }
  EXPECT_FALSE(shader.loadShaderFromPtr(nullptr, 10));
}

TEST_F(D3D11PixelShader, RefusedByTheDeviceIsLoggedAndKept) {
  // A vertex container where a pixel one belongs passes the frame check; the
  // device refuses it.
  LogCapture log;
  KPixelShaderD3D11 shader;
  EXPECT_FALSE(shader.loadShaderFromPtr(d3d11VertexCopy, sizeof(d3d11VertexCopy)));
  EXPECT_EQ(1, log.count("D3D11: CreatePixelShader returned")) << log.text();
  // Unlike a damaged container, which leaves no bytecode behind.
  EXPECT_NE(nullptr, shader._lpBytecode);
}

TEST_F(D3D11PixelShader, ProgramsComeBackAfterARebuild) {
  KPixelShaderD3D11 first, second;
  ASSERT_TRUE(first.loadShaderFromPtr(d3d11TextShader, sizeof(d3d11TextShader)));
  ASSERT_TRUE(second.loadShaderFromPtr(d3d11OutlineShader, sizeof(d3d11OutlineShader)));
  // A static call that reaches both shaders without being handed either. The bytecode stays, and
  // createProgram, which takes no data, can build from it.
  KPixelShaderD3D11::releaseAll();
  EXPECT_EQ(nullptr, first._lpProgram);
  EXPECT_EQ(nullptr, second._lpProgram);
  EXPECT_NE(nullptr, first._lpBytecode);
  // Without a device nothing is built; with one again, every program is.
  ID3D11Device *lpDevice = KShaderProgramD3D11::_lpDevice;
  // The device is set aside, not released. The check before it is put back is an EXPECT, so a
  // failure there can't leave the test early and make TearDown miss the device.
  KShaderProgramD3D11::_lpDevice = nullptr;
  EXPECT_FALSE(first.createProgram());
  KShaderProgramD3D11::_lpDevice = lpDevice;
  EXPECT_TRUE(first.createProgram());
  EXPECT_TRUE(second.createProgram());
  EXPECT_TRUE(whole(first._lpProgram));
  EXPECT_TRUE(whole(second._lpProgram));
}

}  // namespace
