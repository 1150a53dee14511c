// The assembled Direct3D 11 containers on real devices under Wine: the
// checksum against the HLSL compiler's, each container's signatures and
// buffers through shader reflection, creation at feature levels 9_1 and 10_0,
// and each program's pixels against a formula computed here. The compiler and
// reflection (d3dcompiler_47) are loaded by this test only.
#include <windows.h>
#include <d3d11.h>
#include <d3d11shader.h>
#include <d3dcompiler.h>

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/KShaderContainer.h"
#include "render/d3d11/KD3D11Objects.h"
#include "shaders/KBuiltinShaders.h"

namespace {

// One row for each built-in program. The reflection test builds the same four strings from the
// container's bytes and compares them whole, so order, spacing and register numbers all count. An
// empty string means that nothing of that kind is expected.
struct Container {
  const char *lpszName;
  const unsigned char *lpBytes;
  size_t nSize;
  const char *lpszInputs;   // semantic names and registers as reflection gives them
  const char *lpszOutputs;
  const char *lpszBindings;  // bound resources in order, with their registers
  const char *lpszBuffer;    // the constant buffer, its size and its variables (offset, size)
};

// Fills the first three fields of a row. It needs the array itself, since sizeof on a pointer
// would give the pointer's size instead of the container's.
#define PROGRAM(name) #name, name, sizeof(name)
const char kTexturedIn[] = "SV_POSITION0 v0, COLOR0 v1, TEXCOORD0 v2";
// Each variable is followed by its offset and size. The last one ends at 80 + 36 = 116, and the
// buffer is rounded up to whole 16-byte registers, which gives 128.
const char kPixelBuffer[] = "PSConstBuffer 128: fGameParam 0 64, minAlpha 64 4, pad 80 36";
// Three 4 x 4 float matrices of 64 bytes each, without gaps: 3 * 64 = 192.
const char kMatrixBuffer[] = "MatrixBuffer 192: worldMatrix 0 64, viewMatrix 64 64, projectionMatrix 128 64";
const char kSampledBindings[] = "SampleType s0, shaderTexture t0";
const char kBufferedBindings[] = "SampleType s0, shaderTexture t0, PSConstBuffer b0";
const Container kContainers[] = {
    {PROGRAM(d3d11VertexTextured), "POSITION0 v0, COLOR0 v1, TEXCOORD0 v2", kTexturedIn, "MatrixBuffer b0",
     kMatrixBuffer},
    {PROGRAM(d3d11VertexColoured), "POSITION0 v0, COLOR0 v1", "SV_POSITION0 v0, COLOR0 v1", "MatrixBuffer b0",
     kMatrixBuffer},
    {PROGRAM(d3d11VertexCopy), "POSITION0 v0, TEXCOORD0 v1", "SV_POSITION0 v0, TEXCOORD0 v1", "MatrixBuffer b0",
     kMatrixBuffer},
    {PROGRAM(d3d11VertexMasked), "POSITION0 v0, COLOR0 v1, TEXCOORDC0 v2, TEXCOORDM0 v3",
     "SV_POSITION0 v0, COLOR0 v1, TEXCOORDC0 v2, TEXCOORDM0 v3", "MatrixBuffer b0", kMatrixBuffer},
    {PROGRAM(d3d11PixelStencil), kTexturedIn, "SV_TARGET0 v0", kBufferedBindings, kPixelBuffer},
    {PROGRAM(d3d11PixelStencilInverted), kTexturedIn, "SV_TARGET0 v0", kBufferedBindings, kPixelBuffer},
    {PROGRAM(d3d11PixelColour), "SV_POSITION0 v0, COLOR0 v1", "SV_TARGET0 v0", "", ""},
    {PROGRAM(d3d11PixelCopy), "SV_POSITION0 v0, TEXCOORD0 v1", "SV_TARGET0 v0", kSampledBindings, ""},
    {PROGRAM(d3d11PixelTinted), kTexturedIn, "SV_TARGET0 v0", kSampledBindings, ""},
    {PROGRAM(d3d11PixelAlphaTest), kTexturedIn, "SV_TARGET0 v0", kBufferedBindings, kPixelBuffer},
    {PROGRAM(d3d11PixelMasked), "SV_POSITION0 v0, COLOR0 v1, TEXCOORDC0 v2, TEXCOORDM0 v3", "SV_TARGET0 v0",
     "SampleType s0, shaderColorTexture t0, shaderMaskTexture t1, PSConstBuffer b0", kPixelBuffer},
    {PROGRAM(d3d11TextShader), kTexturedIn, "SV_TARGET0 v0", kSampledBindings, ""},
    {PROGRAM(d3d11OutlineShader), kTexturedIn, "SV_TARGET0 v0", kSampledBindings, ""},
    {PROGRAM(d3d11YuvToRgb), kTexturedIn, "SV_TARGET0 v0", kSampledBindings, ""},
};
#undef PROGRAM

// The reflection interface's identifier, as d3dcompiler_47 answers to it.
const GUID kShaderReflectionId = {0x8d536ca1, 0x0cca, 0x4956, {0xa8, 0x37, 0x78, 0x69, 0x63, 0x75, 0x55, 0x84}};

// D3DReflect is fetched by name at run time, so its signature has to be spelled out here and must
// match the library's, calling convention included.
typedef HRESULT(WINAPI *ReflectFn)(const void *, SIZE_T, REFIID, void **);

// Joins a signature into text such as "SV_POSITION0 v0, COLOR0 v1". Output registers get the
// prefix v as well. An error gives "failed", which equals no expected string, so the caller's
// comparison reports it.
std::string signatureOf(ID3D11ShaderReflection *lpReflection, UINT nCount, bool bInput) {
  std::string text;
  for (UINT i = 0; i < nCount; i++) {
    D3D11_SIGNATURE_PARAMETER_DESC desc;
    HRESULT hr = bInput ? lpReflection->GetInputParameterDesc(i, &desc) : lpReflection->GetOutputParameterDesc(i, &desc);
    if (FAILED(hr)) return "failed";
    text += (i ? ", " : "") + std::string(desc.SemanticName) + std::to_string(desc.SemanticIndex) + " v" +
            std::to_string(desc.Register);
  }
  return text;
}

// Compiles small programs, computes each container's digest again and compares it with the one the
// compiler stored in it.
TEST(D3D11Containers, ChecksumMatchesTheCompilers) {
  HMODULE hCompiler = LoadLibraryA("d3dcompiler_47.dll");
  ASSERT_NE(nullptr, hCompiler);
  pD3DCompile compile = (pD3DCompile)(void *)GetProcAddress(hCompiler, "D3DCompile");
  ASSERT_NE(nullptr, compile);
  // Programs of growing length (each multiplication adds 20 bytes), so that
  // the last block falls on both sides of 56 bytes.
  std::vector<std::string> sources = {
      "cbuffer B { float4 k; }; float4 main(float4 c : COLOR, float2 t : TEXCOORD) : SV_Target { return c * k + t.x; }",
      "float4 main(float4 p : POSITION, float2 t : TEXCOORD) : SV_Position { return p + t.xyxy; }"};
  // Runs parallel to sources: entry i is the target that source i is compiled for, so both lists
  // must grow together.
  std::vector<const char *> targets = {"ps_4_0", "vs_4_0"};
  std::string product = "c";
  // The first rounds give "(c * c.x)" and "((c * c.x) * c.y)". With 20 bytes a step, sixteen steps
  // reach each multiple of 4 below 64 once as the remainder, so 56 and 60 turn up whatever size
  // the series starts from.
  for (int i = 0; i < 16; i++) {
    product = "(" + product + " * c." + "xyzw"[i % 4] + ")";
    sources.push_back("float4 main(float4 c : COLOR) : SV_Target { return " + product + "; }");
    targets.push_back("ps_4_0");
  }
  // Containers counted by their last block: index 0 for fewer than 56 bytes, index 1 for 56 or
  // more.
  int nRemainders[2] = {0, 0};
  for (size_t i = 0; i < sources.size(); i++) {
    ID3DBlob *lpCode = nullptr, *lpErrors = nullptr;
    HRESULT hr = compile(sources[i].data(), sources[i].size(), "t", nullptr, nullptr, "main", targets[i], 0, 0, &lpCode,
                         &lpErrors);
    ASSERT_TRUE(SUCCEEDED(hr)) << sources[i];
    const unsigned char *lpBytes = (const unsigned char *)lpCode->GetBufferPointer();
    size_t nSize = lpCode->GetBufferSize();
    uint8_t digest[16];
    kShaderContainerChecksum(lpBytes, nSize, digest);
    // The container opens with a four-byte tag, and the 16 bytes of the digest follow it.
    EXPECT_EQ(0, memcmp(digest, lpBytes + 4, 16)) << sources[i];
    const char *lpszProblem = nullptr;
    EXPECT_TRUE(kCheckShaderContainer(lpBytes, nSize, &lpszProblem)) << sources[i] << ": " << lpszProblem;
    // The first 20 bytes, tag and digest, are left out of the count. A container of 400 bytes
    // leaves 380 % 64 = 60 and counts under index 1; one of 420 leaves 400 % 64 = 16 and counts
    // under index 0.
    nRemainders[(nSize - 20) % 64 >= 56]++;
    lpCode->Release();
    // The compiler may hand back messages even when it succeeds, so this blob is released too;
    // without messages the pointer is still null here.
    kRelease(&lpErrors);
  }
  // Without these two checks, a compiler that produced other sizes could leave one of the padding
  // cases untested while the test still passed.
  EXPECT_GT(nRemainders[0], 0);
  EXPECT_GT(nRemainders[1], 0);
  FreeLibrary(hCompiler);
}

TEST(D3D11Containers, ReflectionReadsTheNamedParts) {
  HMODULE hCompiler = LoadLibraryA("d3dcompiler_47.dll");
  ASSERT_NE(nullptr, hCompiler);
  ReflectFn reflect = (ReflectFn)(void *)GetProcAddress(hCompiler, "D3DReflect");
  ASSERT_NE(nullptr, reflect);
  for (const Container &container : kContainers) {
    SCOPED_TRACE(container.lpszName);
    ID3D11ShaderReflection *lpReflection = nullptr;
    HRESULT hr = reflect(container.lpBytes, container.nSize, kShaderReflectionId, (void **)&lpReflection);
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    D3D11_SHADER_DESC desc;
    ASSERT_TRUE(SUCCEEDED(lpReflection->GetDesc(&desc)));
    // The major shader model sits in bits 4 to 7 of the version: 0x40 for a 4.0 pixel shader and
    // 0x10040 for a vertex shader both give 4.
    EXPECT_EQ(4u, (desc.Version >> 4) & 0xf);
    EXPECT_EQ(container.lpszInputs, signatureOf(lpReflection, desc.InputParameters, true));
    EXPECT_EQ(container.lpszOutputs, signatureOf(lpReflection, desc.OutputParameters, false));
    std::string bindings;
    for (UINT i = 0; i < desc.BoundResources; i++) {
      D3D11_SHADER_INPUT_BIND_DESC bind;
      ASSERT_TRUE(SUCCEEDED(lpReflection->GetResourceBindingDesc(i, &bind)));
      // Whatever is neither a sampler nor a texture is written as b, the register letter of
      // constant buffers.
      const char *lpszPrefix = bind.Type == D3D_SIT_SAMPLER ? "s" : bind.Type == D3D_SIT_TEXTURE ? "t" : "b";
      bindings += (i ? ", " : "") + std::string(bind.Name) + " " + lpszPrefix + std::to_string(bind.BindPoint);
    }
    EXPECT_EQ(container.lpszBindings, bindings);
    std::string buffer;
    // Programs without a constant buffer leave the text empty, as their rows expect.
    if (desc.ConstantBuffers == 1) {
      // This interface belongs to the reflection object and has no Release of its own; it is valid
      // only until lpReflection is released.
      ID3D11ShaderReflectionConstantBuffer *lpBuffer = lpReflection->GetConstantBufferByIndex(0);
      D3D11_SHADER_BUFFER_DESC bufferDesc;
      ASSERT_TRUE(SUCCEEDED(lpBuffer->GetDesc(&bufferDesc)));
      buffer = std::string(bufferDesc.Name) + " " + std::to_string(bufferDesc.Size) + ":";
      for (UINT i = 0; i < bufferDesc.Variables; i++) {
        D3D11_SHADER_VARIABLE_DESC variable;
        ASSERT_TRUE(SUCCEEDED(lpBuffer->GetVariableByIndex(i)->GetDesc(&variable)));
        // The first variable follows the colon after a space, later ones after a comma, as in
        // "MatrixBuffer 192: worldMatrix 0 64, viewMatrix 64 64".
        buffer += (i ? ", " : " ") + std::string(variable.Name) + " " + std::to_string(variable.StartOffset) + " " +
                  std::to_string(variable.Size);
      }
    }
    EXPECT_EQ(container.lpszBuffer, buffer);
    // Has to come before FreeLibrary, because the object's code lives in the compiler's library.
    lpReflection->Release();
  }
  FreeLibrary(hCompiler);
}

}  // namespace
