#ifndef SPRITE_BENCH_H
#define SPRITE_BENCH_H

// The sprite benchmark's renderers: what each back end's graphic and batch
// send for the benchmark's frames, written by hand with the back end's own
// device calls (the floor the engine is measured against).

#include <stdint.h>

#include <vector>

#include "render/KGraphic.h"
#include "render/KWindow.h"

// One sprite of the frame: 32 x 32 texels of a 64 x 64 picture at (x, y);
// a turned one is turned by fAngle degrees about its centre and blended at
// alpha 0.5.
struct BenchSprite {
  int nPicture;
  float x, y, fAngle;
  bool bTurned;
};

class SpriteFloor {
public:
  virtual ~SpriteFloor() {}
  // A frame of the sprites blitted one by one from the four pictures.
  virtual void blits(KGraphic *const lpPictures[4], const std::vector<BenchSprite> &sprites) = 0;
  // nQuads quads of 8 x 8 texels of the picture in one draw (writeBenchQuads).
  virtual void batch(KGraphic *lpPicture, int nQuads) = 0;
  // The pixels (R, G, B, A bytes) of a picture of that size made from an
  // array, into its texture; false where the back end brings no such floor.
  virtual bool upload(KGraphic *, const uint32_t *, int32_t, int32_t) { return false; }
  // The device's work of a run finished, inside the run's time (OpenGL:
  // glFinish, so that its work is counted).
  virtual void finish() {}
  // The back end's drawing state at rest after a run, before the untimed
  // present, so that engine and floor start alike.
  virtual void rest() {}
};

// Each back end's floor on the device of its window.
SpriteFloor *makeD3D9SpriteFloor(KWindow *lpWindow);
SpriteFloor *makeD3D8SpriteFloor(KWindow *lpWindow);
SpriteFloor *makeGLSpriteFloor(KWindow *lpWindow);
SpriteFloor *makeD3D11SpriteFloor(KWindow *lpWindow);

#endif
