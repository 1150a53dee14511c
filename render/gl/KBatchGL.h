#ifndef KBATCHGL_H
#define KBATCHGL_H

#include <vector>

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// Pixel centres at half coordinates; static vertices in index order.
const KBatchDeviceAnswers kOpenGLBatchAnswers = {0.0f, false, false};

#ifndef _WIN32

// OpenGL through WGL exists only on Windows: elsewhere its batch never allocates.
class KBatchGL : public KBatchPlaceholder {
public:
  KBatchGL();
  ~KBatchGL() override;

  static KInstanceList<KBatchGL> _instances;
};

#else

// The OpenGL vertex batch: the common batch drawn from client arrays over its
// own vertices, and a static 3D buffer kept in a buffer object when the
// driver has them. Every live one is in the class's instance list.
class KBatchGL : public KBatch {
public:
  KBatchGL();
  ~KBatchGL() override;  // frees the buffers and unlinks

  void lockStaticBuffer() override;
  void unlockStaticBuffer() override;
  // Kinds 0 and 1 need nothing on the device; kind 2 keeps its vertices, and
  // a buffer object when the driver has them.
  bool createVertexBuffer() override;

  static KInstanceList<KBatchGL> _instances;

protected:
  void releaseVertexBuffer() override;
  bool hasVertexBuffer() override { return _bStorage; }
  bool submitPending(bool bDiscard) override;
  void drawStaticTriangles(int32_t nFirst, int32_t nTriangles, KGraphic *lpGraphic) override;
  // The window's viewport corrects the aspect: screen positions map as they are.
  KBatchScreenMapping getScreenMapping() override { return {false, 1, 1, 0, 0}; }
  float getBlitDepth() override;

private:
  // The graphic's texture bound for the batch's vertices, blending on; its
  // texture coordinates (fractions of the texture) made texels on the
  // rectangle target. False when it has no texture.
  bool bindGraphic(KGraphic *lpGraphic);
  void endGraphic();

  bool _bStorage;                        // allocated: the batch can collect
  std::vector<KBatchVertex3D> _statics;  // kind 2's vertices
  unsigned int _nBufferObject;           // kind 2 on the device, 0 none
  bool _bRectangleMatrix;                // the texture matrix scales to texels
  std::vector<float> _positions;         // kind 0 converted to homogeneous positions
  std::vector<uint32_t> _colors;         // colours as bytes R, G, B, A where BGRA arrays are missing
};

#endif

#endif
