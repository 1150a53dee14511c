#ifndef KBATCHD3D_H
#define KBATCHD3D_H

#include "render/KInstanceList.h"
#include "render/KPlaceholders.h"

// Pixel centres at whole coordinates; static triangles reversed.
const KBatchDeviceAnswers kDirect3D8BatchAnswers = {-0.5f, true};

#ifndef _WIN32

// Direct3D 8 exists only on Windows: elsewhere its batch never allocates.
class KBatchD3D : public KBatchPlaceholder {
public:
  KBatchD3D();
  ~KBatchD3D() override;

  static KInstanceList<KBatchD3D> _instances;
};

#else

struct IDirect3DDevice8;
struct IDirect3DVertexBuffer8;
class KWindowD3D;

// The Direct3D 8 vertex batch: the common batch with a default-pool vertex
// buffer used as a ring. Every live one is in the class's instance list.
class KBatchD3D : public KBatch {
public:
  KBatchD3D();
  ~KBatchD3D() override;  // frees the buffers and unlinks

  void lockStaticBuffer() override;
  void unlockStaticBuffer() override;
  // The device buffer for the capacity and kind: nothing (true) for capacity
  // 0; false, logged, when the device refuses.
  bool createVertexBuffer() override;

  // The batches' part of the window's device-loss order.
  static void bindWindow(KWindowD3D *lpWindow);  // at device creation, after each reset and restoreState
  static void releaseAllBuffers();                // before a reset: every batch is lost and bufferless
  static void createAllBuffers();                 // after it: createVertexBuffer on every batch
  static void resetFrameAll();                    // at the flip: idle batches restart their ring

  IDirect3DVertexBuffer8 *_lpVertexBuffer;  // owned, null when none

  static KInstanceList<KBatchD3D> _instances;
  static int32_t _nRefusedBuffers;  // test seam: buffer creations to refuse as out of video memory

protected:
  void releaseVertexBuffer() override;
  bool hasVertexBuffer() override { return _lpVertexBuffer != nullptr; }
  bool submitPending(bool bDiscard) override;
  void drawStaticTriangles(int32_t nFirst, int32_t nTriangles, KGraphic *lpGraphic) override;
  KBatchScreenMapping getScreenMapping() override;  // the graphics set it around render targets
  float getBlitDepth() override;
  void *lockRing(bool bDiscard) override;
  void unlockRing() override;

private:
  // Texture 0, sampling and blending of the graphic, blending forced on.
  static void applyDrawState(KGraphic *lpGraphic);
  static bool isDeviceLost();

  static KWindowD3D *_lpWindow;
  static IDirect3DDevice8 *_lpDevice;
};

#endif

#endif
