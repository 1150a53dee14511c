#ifndef KBATCHDIRECT3D_H
#define KBATCHDIRECT3D_H

// The vertex batch that the Direct3D 9 and Direct3D 8 back ends share: the
// common batch with a default-pool vertex buffer used as a ring. The types and
// the calls whose form differs between the two versions come from Calls (see
// render/d3d9/KDirect3D9Calls.h). This header includes no Direct3D header;
// the member definitions are in render/KBatchDirect3DBuffer.h, which a back
// end includes after its own Direct3D header.

#include "render/KBatch.h"
#include "render/KInstanceList.h"

// Every live batch of a back end is in its class's instance list.
template <class Calls>
class KBatchDirect3D : public KBatch {
 public:
  typedef typename Calls::Batch Batch;  // the back end's own class
  typedef typename Calls::Window Window;
  typedef typename Calls::Device Device;
  typedef typename Calls::VertexBuffer VertexBuffer;

  explicit KBatchDirect3D(const KBatchDeviceAnswers &answers);
  ~KBatchDirect3D() override;  // frees the buffers and unlinks

  void lockStaticBuffer() override;
  void unlockStaticBuffer() override;
  // The device buffer for the capacity and kind: nothing (true) for capacity
  // 0; false, logged, when the device refuses.
  bool createVertexBuffer() override;

  // The batches' part of the window's device-loss order.
  static void bindWindow(Window *lpWindow);  // at device creation, after each reset and restoreState
  static void releaseAllBuffers();           // before a reset: every batch is lost and bufferless
  static void createAllBuffers();            // after it: createVertexBuffer on every batch
  static void resetFrameAll();               // at the flip: idle batches restart their ring

  VertexBuffer *_lpVertexBuffer;  // owned, null when none

  static KInstanceList<Batch> _instances;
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

  static Window *_lpWindow;
  static Device *_lpDevice;
};

#endif
