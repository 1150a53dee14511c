// The sprite benchmark's floor on OpenGL: what the graphic sends for each
// blit (texture, blending, the turn, colour and the strip), a batch's
// vertices worked out into a client array and drawn once, and a picture's
// pixels handed to glTexSubImage2D.
#include "render/gl/KGL.h"
#include "render/gl/KGraphicGL.h"
#include "render/gl/KWindowGL.h"
#include "tests/render/bench_support.h"
#include "tests/render/sprite_bench.h"

namespace {

// Every picture passed in must really be a KGraphicGL that already has its texture, since the
// casts are unchecked and the texture name is used directly.
class GLFloor : public SpriteFloor {
public:
  explicit GLFloor(float fHeight) : _fHeight(fHeight) {}

  void blits(KGraphic *const lpPictures[4], const std::vector<BenchSprite> &sprites) override {
    float vertices[12] = {}, texCoords[8] = {0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0.5f};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // GL keeps only the pointer and reads the array at each glDrawArrays, so one array can be
    // refilled for every sprite.
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glEnable(GL_TEXTURE_2D);
    GLuint nBound = 0;
    bool bBlend = false;
    for (const BenchSprite &s : sprites) {
      GLuint nTexture = static_cast<KGraphicGL *>(lpPictures[s.nPicture])->getTextureName(0);
      // glGenTextures never returns 0, so the first sprite always binds.
      if (nTexture != nBound) glBindTexture(GL_TEXTURE_2D, nTexture), nBound = nTexture;
      if (bBlend != s.bTurned) {
        if (s.bTurned) glEnable(GL_BLEND); else glDisable(GL_BLEND);
        bBlend = s.bTurned;
      }
      // GL's y runs upwards: with a height of 600, a sprite at y 20 has its top edge at 580.
      float left = s.x, top = _fHeight - s.y;
      if (s.bTurned) {
        glPushMatrix();
        // Moves the origin to the middle of the 32 x 32 sprite, so that it turns about its centre;
        // the strip then runs from -16 to 16.
        glTranslatef(s.x + 16, _fHeight - s.y - 16, 0);
        glRotatef(s.fAngle, 0, 0, 1);
        left = -16, top = 16;
        glColor4ub(255, 255, 255, 128);
      } else {
        glColor4ub(255, 255, 255, 255);
      }
      const float strip[12] = {left, top, 0, left + 32, top, 0, left, top - 32, 0, left + 32, top - 32, 0};
      for (int i = 0; i < 12; i++) vertices[i] = strip[i];
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      // Without this the next sprite would inherit the turn.
      if (s.bTurned) glPopMatrix();
    }
  }

  void batch(KGraphic *lpPicture, int nQuads) override {
    // Two triangles make six vertices a quad, 6,000 for 1,000 quads. The storage is a member, so
    // later batches of the same size do not allocate.
    _vertices.resize((size_t)nQuads * 6);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<KGraphicGL *>(lpPicture)->getTextureName(0));
    glEnable(GL_BLEND);
    writeBenchQuads(_vertices.data(), nQuads);
    const unsigned char *lpFirst = (const unsigned char *)_vertices.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(KBatchVertexL), lpFirst);
    // The offsets must match KBatchVertexL: 12 bytes of position, 4 of colour, then the texture
    // coordinates at 16.
    glColorPointer(GL_BGRA_EXT, GL_UNSIGNED_BYTE, sizeof(KBatchVertexL), lpFirst + 12);
    glTexCoordPointer(2, GL_FLOAT, sizeof(KBatchVertexL), lpFirst + 16);
    glPushMatrix();
    glTranslatef(0, _fHeight, 0);
    glDrawArrays(GL_TRIANGLES, 0, nQuads * 6);
    glPopMatrix();
    glDisableClientState(GL_COLOR_ARRAY);
  }

  bool upload(KGraphic *lpPicture, const uint32_t *lpPixels, int32_t nWidth, int32_t nHeight) override {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<KGraphicGL *>(lpPicture)->getTextureName(0));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Overwrites texels in place and allocates nothing, so the texture must already be at least
    // nWidth x nHeight.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, nWidth, nHeight, GL_RGBA, GL_UNSIGNED_BYTE, lpPixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
  }

  void finish() override { glFinish(); }
  // The calls above change GL state without the graphic knowing, so what it remembers of that
  // state has to be dropped.
  void rest() override { KGraphicGL::resetDrawCache(); }

private:
  float _fHeight;
  std::vector<KBatchVertexL> _vertices;
};

}  // namespace

// The caller receives a new object to delete. The height is read once, so the floor fits only
// while the window keeps its size.
SpriteFloor *makeGLSpriteFloor(KWindow *lpWindow) { return new GLFloor((float)lpWindow->getWindowHeight()); }
