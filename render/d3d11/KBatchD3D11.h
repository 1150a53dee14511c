#ifndef KBATCHD3D11_H
#define KBATCHD3D11_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

class KWindowD3D11;

// Pixel centres at half coordinates; static vertices (never drawn here) in
// reversed order, as on every Direct3D; colours red first, as the programs'
// R8G8B8A8 vertex colour reads them.
const KBatchDeviceAnswers kDirect3D11BatchAnswers = {0.0f, true, true};

#ifndef _WIN32

// Direct3D 11 exists only on Windows: elsewhere its batch never allocates.
class KBatchD3D11 : public KBatchPlaceholder {
public:
  KBatchD3D11();
  ~KBatchD3D11() override;

  static void bindWindow(KWindowD3D11 *lpWindow);
  static void releaseAll();
  static void restoreAll();
  static void resetFrameAll();

  static KInstanceList<KBatchD3D11> _instances;
};

#else

#include <d3d11.h>

// The Direct3D 11 vertex batch: the common batch drawn from one dynamic
// vertex buffer used as a ring (appended to without overwriting, discarded
// only when the ring starts again at 0), one draw per flush. Kind 1 vertices
// are written straight into the mapped buffer, in the form the programs read;
// kind 0 is collected in its array and converted on its way in. This back end
// has no static 3D buffer: its operations do nothing. Every live batch is in
// the class's instance list.
class KBatchD3D11 : public KBatch {
public:
  KBatchD3D11();
  ~KBatchD3D11() override;  // releases the buffer, frees the arrays and unlinks

  void lockStaticBuffer() override {}
  void unlockStaticBuffer() override {}
  // capacity x 24 bytes: kind 0 is stored converted to kind 1's vertex.
  // Nothing (true) for capacity 0; false, logged, when the device refuses.
  bool createVertexBuffer() override;

  // The window whose blit depth the batches write (at each binding of the
  // back end); before the window releases its device objects, and before the
  // graphics do (a mapped buffer is unmapped with their context), every
  // batch is lost and bufferless and writes depth 0; restoreAll after the
  // objects were made again.
  static void bindWindow(KWindowD3D11 *lpWindow);
  static void releaseAll();
  static void restoreAll();
  // At the flip: a batch that is not collecting starts its ring again.
  static void resetFrameAll();

  ID3D11Buffer *_lpVertexBuffer;  // owned, null when none

  static KInstanceList<KBatchD3D11> _instances;

protected:
  void releaseVertexBuffer() override;
  bool hasVertexBuffer() override { return _lpVertexBuffer != nullptr; }
  bool submitPending(bool bDiscard) override;
  void drawStaticTriangles(int32_t nFirst, int32_t nTriangles, KGraphic *lpGraphic) override {}
  KBatchScreenMapping getScreenMapping() override;
  float getBlitDepth() override;
  // Kind 1: the buffer mapped for the run's vertices.
  void *lockRing(bool bDiscard) override;
  void unlockRing() override;

private:
  // Vertices collected in the arrays (kind 0, or a mapping that failed)
  // copied into the buffer at their ring position.
  bool copyPending(bool bDiscard);
};

#endif

#endif
