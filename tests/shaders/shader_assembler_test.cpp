// The built-in shaders and a table of every accepted instruction, assembled
// at build time by the project's assembler, against Wine's own assembler
// (d3dcompiler_43) and shader reflection (d3dx9_43). Both libraries are
// loaded by this test only; the game ships its own bytes.
#include <windows.h>
#include <d3dcommon.h>
#include <d3dx9shader.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shaders/KBuiltinShaders.h"
#include "tests/shaders/KShaderCases.h"
#include "tests/support/build_paths.h"
#include "tests/support/test_files.h"

namespace {

// The casts from GetProcAddress hide any mismatch from the compiler, so these signatures must
// match the DLLs' exports, calling convention included.
typedef HRESULT(WINAPI *AssembleFn)(const void *lpData, SIZE_T nSize, const char *lpszName, const void *lpDefines,
                                    void *lpInclude, UINT nFlags, ID3DBlob **lpCode, ID3DBlob **lpErrors);
typedef HRESULT(WINAPI *ConstantTableFn)(const DWORD *lpCode, ID3DXConstantTable **lpTable);

std::vector<uint32_t> tokensOf(const unsigned char *lpData, size_t nSize) {
  // A size that is not a multiple of 4 loses its last 1 to 3 bytes. Copying with memcpy spares the
  // byte array any alignment requirement.
  std::vector<uint32_t> tokens(nSize / 4);
  memcpy(tokens.data(), lpData, tokens.size() * 4);
  return tokens;
}

// The program without its comment blocks (Wine's assembler writes none).
std::vector<uint32_t> withoutComments(const std::vector<uint32_t> &tokens) {
  std::vector<uint32_t> result;
  for (size_t i = 0; i < tokens.size(); i++) {
    // A comment token has 0xfffe in its low half and the count of tokens that follow it in its
    // high half. For 0x0003fffe, i moves on by 3 and the loop's own step passes the last of them,
    // so four tokens are dropped. Index 0 holds the version token and is not tested.
    if (i > 0 && (tokens[i] & 0xffff) == 0xfffe) {
      i += tokens[i] >> 16;
      continue;
    }
    result.push_back(tokens[i]);
  }
  return result;
}

class ShaderAssembler : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // Loaded once for the whole suite, hence the static handles. A failed load leaves null, which
    // the tests' asserts turn into a failure.
    _hCompiler = LoadLibraryA("d3dcompiler_43.dll");
    _hD3DX = LoadLibraryA("d3dx9_43.dll");
  }
  static void TearDownTestSuite() {
    FreeLibrary(_hCompiler);
    FreeLibrary(_hD3DX);
  }

  std::vector<uint32_t> assembleWithWine(const char *lpszSource) {
    std::string text = readFile(std::string(SHADER_SOURCES) + "/" + lpszSource);
    EXPECT_FALSE(text.empty()) << lpszSource;
    AssembleFn assemble = (AssembleFn)(void *)GetProcAddress(_hCompiler, "D3DAssemble");
    // An empty result stands for every failure here; the caller asserts that it got tokens.
    if (!assemble) return {};
    ID3DBlob *lpCode = nullptr, *lpErrors = nullptr;
    HRESULT hr = assemble(text.data(), text.size(), lpszSource, nullptr, nullptr, 0, &lpCode, &lpErrors);
    std::vector<uint32_t> tokens;
    if (SUCCEEDED(hr) && lpCode)
      tokens = tokensOf((const unsigned char *)lpCode->GetBufferPointer(), lpCode->GetBufferSize());
    else if (lpErrors)
      ADD_FAILURE() << lpszSource << ": " << std::string((const char *)lpErrors->GetBufferPointer(), lpErrors->GetBufferSize());
    // The two blobs are released independently, since a successful call may also hand back
    // messages.
    if (lpCode) lpCode->Release();
    if (lpErrors) lpErrors->Release();
    return tokens;
  }

  static HMODULE _hCompiler, _hD3DX;
};

HMODULE ShaderAssembler::_hCompiler, ShaderAssembler::_hD3DX;

struct Program {
  const char *lpszSource;
  const unsigned char *lpBytes;
  size_t nSize;
  const char *lpszSampler;  // the one sampler at s0 of the built-in programs
};

// sizeof gives the byte count only because the shader names are arrays here; with pointers it
// would give the pointer's size.
const Program g_programs[] = {
    {"shaders/textshader.psa", textshader, sizeof(textshader), "Tex0"},
    {"shaders/outlineshader.psa", outlineshader, sizeof(outlineshader), "Tex0"},
    {"shaders/yuvtorgb.psa", yuvtorgb, sizeof(yuvtorgb), "Tex0"},
    {"tests/shaders/every_instruction.psa", everyInstruction, sizeof(everyInstruction), "First"},
};

TEST_F(ShaderAssembler, TokensEqualWineAssemblerOutput) {
  ASSERT_NE(_hCompiler, nullptr);
  for (const Program &p : g_programs) {
    std::vector<uint32_t> ours = tokensOf(p.lpBytes, p.nSize);
    std::vector<uint32_t> wine = assembleWithWine(p.lpszSource);
    ASSERT_FALSE(wine.empty()) << p.lpszSource;
    // Comments are stripped from the project's side only, as the other side has none to strip.
    EXPECT_EQ(withoutComments(ours), wine) << p.lpszSource;
    // The version token of ps_2_0: 0xffff marks a pixel shader, 02 and 00 are the major and minor
    // version. The last token, 0x0000ffff, marks the end.
    EXPECT_EQ(ours.front(), 0xffff0200u);
    EXPECT_EQ(ours.back(), 0x0000ffffu);
  }
}

TEST_F(ShaderAssembler, ConstantTableNamesTheSampler) {
  ConstantTableFn getTable = (ConstantTableFn)(void *)GetProcAddress(_hD3DX, "D3DXGetShaderConstantTable");
  ASSERT_NE(getTable, nullptr);
  for (const Program &p : g_programs) {
    ID3DXConstantTable *lpTable = nullptr;
    // D3DX reads this table from a comment block in the bytecode, the very part the token
    // comparison leaves out.
    ASSERT_EQ(getTable((const DWORD *)p.lpBytes, &lpTable), S_OK) << p.lpszSource;
    D3DXCONSTANTTABLE_DESC table;
    ASSERT_EQ(lpTable->GetDesc(&table), S_OK);
    EXPECT_EQ(table.Version, 0xffff0200u);
    D3DXHANDLE hSampler = lpTable->GetConstantByName(nullptr, p.lpszSampler);
    ASSERT_NE(hSampler, nullptr) << p.lpszSource;
    D3DXCONSTANT_DESC constant;
    // In and out: the room in the array on entry, the number of descriptions on return.
    UINT nCount = 1;
    ASSERT_EQ(lpTable->GetConstantDesc(hSampler, &constant, &nCount), S_OK);
    EXPECT_EQ(constant.RegisterSet, D3DXRS_SAMPLER);
    EXPECT_EQ(constant.RegisterIndex, 0u);
    EXPECT_EQ(constant.Type, D3DXPT_SAMPLER2D);
    EXPECT_EQ(lpTable->GetSamplerIndex(hSampler), 0u);
    // Comparing addresses picks out the table's own row. That program declares two samplers, the
    // second at s15, the highest sampler register of ps_2_0.
    if (p.lpBytes != everyInstruction) {
      EXPECT_EQ(table.Constants, 1u) << p.lpszSource;
    } else {
      EXPECT_EQ(table.Constants, 2u);
      D3DXHANDLE hLast = lpTable->GetConstantByName(nullptr, "Last");
      ASSERT_NE(hLast, nullptr);
      EXPECT_EQ(lpTable->GetSamplerIndex(hLast), 15u);
    }
    lpTable->Release();
  }
}

}  // namespace
