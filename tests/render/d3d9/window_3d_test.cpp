#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "d3d9_harness.h"
#include "render/d3d9/KGraphicD3D9.h"

namespace {

struct ColouredVertex {
  float x, y, z;
  D3DCOLOR colour;
};
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
};

// 3D drawing through the window's transforms, with the device straight from
// the test: game pixels, y negated as the engine submits it.
class D3D9ThreeD : public testing::Test {
protected:
  void SetUp() override {
    _lpWindow = new KWindowD3D9(true, false);
    g_events = EventLog();
    _lpWindow->setQELCallBack(recordEvent);
    ASSERT_TRUE(_lpWindow->createGameWindow(800, 600, 32, true));
    _lpDevice = _lpWindow->getDevice();
    _lpWindow->setClearColor(0, 0, 0, 1);
    _lpWindow->setWorldView(0, 0, 0, 1, true);
  }
  void TearDown() override { delete _lpWindow; }
  void quad(float x1, float y1, float x2, float y2, float z, D3DCOLOR colour) {
    ColouredVertex v[4] = {{x1, -y1, z, colour}, {x2, -y1, z, colour}, {x1, -y2, z, colour}, {x2, -y2, z, colour}};
    _lpDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    _lpDevice->SetTexture(0, nullptr);
    _lpDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    _lpDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColouredVertex));
  }
  // A triangle whose corners are given in the order they are drawn.
  void triangle(const float corners[6], D3DCOLOR colour) {
    ColouredVertex v[3];
    for (int i = 0; i < 3; i++) v[i] = {corners[2 * i], -corners[2 * i + 1], 0.5f, colour};
    _lpDevice->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    _lpDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColouredVertex));
  }
  // A quad with normals toward the viewer and no colour of its own.
  void litQuad(float x1, float y1, float x2, float y2) {
    LitVertex v[4] = {{x1, -y1, 0.5f, 0, 0, -1}, {x2, -y1, 0.5f, 0, 0, -1}, {x1, -y2, 0.5f, 0, 0, -1},
                      {x2, -y2, 0.5f, 0, 0, -1}};
    _lpDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    _lpDevice->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    _lpDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
  }
  DWORD state(D3DRENDERSTATETYPE nState) {
    DWORD nValue = 0xdeadbeef;
    _lpDevice->GetRenderState(nState, &nValue);
    return nValue;
  }
  KMatrix transform(D3DTRANSFORMSTATETYPE nKind) {
    KMatrix m;
    _lpDevice->GetTransform(nKind, (D3DMATRIX *)m.m);
    return m;
  }
  KWindowD3D9 *_lpWindow = nullptr;
  IDirect3DDevice9 *_lpDevice = nullptr;
};

void expectMatrix(const KMatrix &actual, const KMatrix &expected) {
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(actual.m[i], expected.m[i]) << "element " << i;
}

TEST_F(D3D9ThreeD, DepthTestWritesAndCulling) {
  _lpWindow->begin3d(true, true, K_CULLING_NONE, true);
  EXPECT_EQ(state(D3DRS_ZENABLE), (DWORD)D3DZB_TRUE);
  EXPECT_EQ(state(D3DRS_ZWRITEENABLE), (DWORD)TRUE);
  EXPECT_TRUE(_lpWindow->_b3dNoBlend);
  // Nearer first: the farther quad stays behind it.
  quad(100, 100, 200, 200, 0.2f, 0xff00ff00);
  quad(150, 100, 250, 200, 0.5f, 0xffff0000);
  BackBuffer b = readBackBuffer(_lpWindow);
  EXPECT_EQ(b.at(175, 150), 0x00ff00u);
  EXPECT_EQ(b.at(225, 150), 0xff0000u);

  // Without depth writes a near quad leaves the depth as it was.
  _lpWindow->begin3d(false, false, K_CULLING_NONE);
  EXPECT_EQ(state(D3DRS_ZWRITEENABLE), (DWORD)FALSE);
  EXPECT_FALSE(_lpWindow->_b3dNoBlend);
  quad(100, 300, 200, 400, 0.1f, 0xff0000ff);
  quad(100, 300, 200, 400, 0.15f, 0xffffff00);  // the cleared depth of 1 is all it meets
  b = readBackBuffer(_lpWindow);
  EXPECT_EQ(b.at(150, 350), 0xffff00u);
  quad(150, 100, 200, 200, 0.5f, 0xffffffff);  // still behind the green
  EXPECT_EQ(readBackBuffer(_lpWindow).at(175, 150), 0x00ff00u);

  // Clearing the depth lets the farther quad through.
  _lpWindow->begin3d(true, true, K_CULLING_NONE);
  quad(150, 100, 200, 200, 0.5f, 0xffff0000);
  EXPECT_EQ(readBackBuffer(_lpWindow).at(175, 150), 0xff0000u);

  // Clockwise on screen is culled by K_CULLING_CW, the other turn by K_CULLING_CCW.
  const float clockwise[6] = {400, 100, 500, 100, 400, 200};
  const float counterClockwise[6] = {600, 100, 600, 200, 700, 100};
  struct {
    KWindow3dCulling nCulling;
    DWORD nState;
    bool bClockwiseShown, bCounterShown;
  } cases[] = {{K_CULLING_CW, D3DCULL_CW, false, true},
               {K_CULLING_CCW, D3DCULL_CCW, true, false},
               {K_CULLING_NONE, D3DCULL_NONE, true, true}};
  for (const auto &c : cases) {
    _lpWindow->setWorldView(0, 0, 0, 1, true);
    _lpWindow->begin3d(true, false, c.nCulling);
    EXPECT_EQ(state(D3DRS_CULLMODE), c.nState);
    triangle(clockwise, 0xffffffff);
    triangle(counterClockwise, 0xffffffff);
    b = readBackBuffer(_lpWindow);
    EXPECT_EQ(b.at(420, 120) != 0, c.bClockwiseShown) << c.nCulling;
    EXPECT_EQ(b.at(620, 120) != 0, c.bCounterShown) << c.nCulling;
  }

  _lpWindow->end3d();
  EXPECT_EQ(state(D3DRS_ZENABLE), (DWORD)D3DZB_FALSE);
  EXPECT_EQ(state(D3DRS_ZWRITEENABLE), (DWORD)FALSE);
  EXPECT_EQ(state(D3DRS_CULLMODE), (DWORD)D3DCULL_NONE);
  EXPECT_EQ(state(D3DRS_LIGHTING), (DWORD)FALSE);
  EXPECT_FALSE(_lpWindow->_b3dNoBlend);
  // Without the depth test the farthest quad covers everything.
  quad(100, 100, 300, 200, 0.9f, 0xff0000ff);
  EXPECT_EQ(readBackBuffer(_lpWindow).at(175, 150), 0x0000ffu);
}

TEST_F(D3D9ThreeD, AmbientLightAndMaterial) {
  _lpWindow->set3dAmbientLight(0.5f, 0.25f, 0, 1);
  EXPECT_EQ(state(D3DRS_LIGHTING), (DWORD)TRUE);
  EXPECT_EQ(state(D3DRS_AMBIENT), 0xff7f3f00u);
  D3DMATERIAL9 material;
  _lpDevice->GetMaterial(&material);
  EXPECT_EQ(material.Diffuse.r, 1.0f);
  EXPECT_EQ(material.Ambient.g, 1.0f);
  EXPECT_EQ(material.Specular.b, 1.0f);
  EXPECT_EQ(material.Emissive.r, 0.0f);
  EXPECT_EQ(material.Power, 0.0f);
  // No light shines: the white material shows the ambient colour alone.
  quad(100, 100, 200, 200, 0.5f, 0xffffffff);
  uint32_t p = readBackBuffer(_lpWindow).at(150, 150);
  EXPECT_NEAR((int)(p >> 16), 127, 2) << std::hex << p;
  EXPECT_NEAR((int)((p >> 8) & 0xff), 63, 2) << std::hex << p;
  EXPECT_EQ(p & 0xff, 0u) << std::hex << p;

  _lpWindow->set3dMatColor(0.5f, 0.5f, 0.5f, 1);
  _lpDevice->GetMaterial(&material);
  EXPECT_EQ(material.Diffuse.r, 0.5f);
  EXPECT_EQ(material.Diffuse.a, 1.0f);
  EXPECT_EQ(material.Ambient.r, 1.0f);
  _lpWindow->end3d();
  EXPECT_EQ(state(D3DRS_AMBIENT), 0u);
  _lpDevice->GetMaterial(&material);
  EXPECT_EQ(material.Diffuse.r, 1.0f);
}

TEST_F(D3D9ThreeD, LightsShineFromWhereTheirDirectionPoints) {
  _lpWindow->set3dAmbientLight(0, 0, 0, 0);
  KWindow3dLight light;
  memset(&light, 0, sizeof(light));
  light.nType = K_LIGHT_DIR;
  light.fColor[1] = light.fColor[3] = 1;  // green
  light.vDirection = {0, 0, -1};          // the light's side: toward the viewer
  light.fConstAttenuation = 1;
  _lpWindow->set3dLight(0, &light);
  D3DLIGHT9 stored;
  ASSERT_EQ(_lpDevice->GetLight(0, &stored), D3D_OK);
  EXPECT_EQ(stored.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(stored.Direction.z, 1.0f);
  BOOL bEnabled = FALSE;
  _lpDevice->GetLightEnable(0, &bEnabled);
  EXPECT_TRUE(bEnabled);
  litQuad(100, 100, 200, 200);
  EXPECT_EQ(readBackBuffer(_lpWindow).at(150, 150), 0x00ff00u);

  // Turned the other way, it lights the back of the quad only.
  light.vDirection = {0, 0, 1};
  _lpWindow->set3dLight(0, &light);
  litQuad(300, 100, 400, 200);
  EXPECT_EQ(readBackBuffer(_lpWindow).at(350, 150), 0u);

  // Switched off.
  _lpWindow->set3dLight(0, nullptr);
  _lpDevice->GetLightEnable(0, &bEnabled);
  EXPECT_FALSE(bEnabled);

  // A point light: everything the record gives, a range as far as a float goes.
  KWindow3dLight point;
  memset(&point, 0, sizeof(point));
  point.nType = K_LIGHT_POINT;
  point.fColor[0] = 0.25f;
  point.vPosition = {1, 2, 3};
  point.vDirection = {4, 5, 6};
  point.fConstAttenuation = 0.5f;
  point.fLinearAttenuation = 0.25f;
  point.fQuadAttenuation = 0.125f;
  _lpWindow->set3dLight(7, &point);
  ASSERT_EQ(_lpDevice->GetLight(7, &stored), D3D_OK);
  EXPECT_EQ(stored.Type, D3DLIGHT_POINT);
  EXPECT_EQ(stored.Diffuse.r, 0.25f);
  EXPECT_EQ(stored.Specular.g, 1.0f);
  EXPECT_EQ(stored.Ambient.b, 0.0f);
  EXPECT_EQ(stored.Position.y, 2.0f);
  EXPECT_EQ(stored.Direction.x, -4.0f);
  EXPECT_FLOAT_EQ(stored.Range, 1.8446743e19f);
  EXPECT_EQ(stored.Falloff, 1.0f);
  EXPECT_EQ(stored.Attenuation0, 0.5f);
  EXPECT_EQ(stored.Attenuation1, 0.25f);
  EXPECT_EQ(stored.Attenuation2, 0.125f);
  EXPECT_EQ(stored.Theta, 0.0f);

  // Indices beyond the eight lights change nothing.
  _lpWindow->set3dLight(8, &point);
  _lpWindow->set3dLight(-1, &point);
  EXPECT_NE(_lpDevice->GetLight(8, &stored), D3D_OK);
}

TEST_F(D3D9ThreeD, CallerMatricesPlaceTheDrawing) {
  // The world matrix applies in the engine's vertex space: 30 right and 20
  // down on screen is (30, -20).
  KMatrix shift;
  shift.setTranslation(30, -20, 0);
  _lpWindow->setWorldMatrix(&shift);
  KMatrix expectedView = shift;
  KMatrix centre;
  centre.setTranslation(-400, 300, 0);
  expectedView = expectedView.multiply(centre);
  expectMatrix(transform(D3DTS_VIEW), expectedView);
  expectMatrix(KWindowD3D9::_worldView, expectedView);
  KGraphicD3D9::drawSolidQuad(100, 50, 110, 60, 1, 0, 0, 1);
  BackBuffer b = readBackBuffer(_lpWindow);
  EXPECT_EQ(b.at(135, 75), 0xff0000u);
  EXPECT_EQ(b.at(105, 55), 0u);

  // The caller's projection gets 1 added to its x and y translation: -1 and -1
  // give the engine's own projection back, and a further -0.5 moves the
  // drawing half a screen (200 pixels) left.
  _lpWindow->setWorldView(0, 0, 0, 1, true);
  KMatrix ortho;
  ortho.m[0] = 2.0f / 800;
  ortho.m[5] = 2.0f / 600;
  ortho.m[12] = -1.5f;
  ortho.m[13] = -1;
  _lpWindow->setProjectionMatrix(&ortho);
  KMatrix expected = ortho;
  expected.m[12] += 1;
  expected.m[13] += 1;
  expectMatrix(transform(D3DTS_PROJECTION), expected);
  KGraphicD3D9::drawSolidQuad(300, 50, 310, 60, 0, 1, 0, 1);
  EXPECT_EQ(readBackBuffer(_lpWindow).at(105, 55), 0x00ff00u);

  // 3D matrices go where their kind says.
  KMatrix m;
  m.setScale(2, 3, 4);
  _lpWindow->set3dMatrix(K_TRANSFORM_CAMERA, &m);
  expectMatrix(transform(D3DTS_VIEW), m);
  _lpWindow->set3dMatrix(K_TRANSFORM_WORLD, &m);
  expectMatrix(transform(D3DTS_WORLD), m);
  _lpWindow->set3dMatrix(K_TRANSFORM_PROJECTION, &m);
  KMatrix halfPixel;
  halfPixel.setTranslation(-0.5f, 0.5f, 0);
  expectMatrix(transform(D3DTS_PROJECTION), halfPixel.multiply(m));
  KMatrix other;
  _lpWindow->set3dMatrix(3, &other);
  expectMatrix(transform(D3DTS_VIEW), m);
}

}  // namespace
