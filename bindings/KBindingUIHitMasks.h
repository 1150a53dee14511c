#ifndef KBINDINGUIHITMASKS_H
#define KBINDINGUIHITMASKS_H

// Hit masks that scripts carry from frame to frame. A mask is one bit per
// pixel over a size its frame names; a script that reads a mask from one
// frame and gives it to another with a larger size (or a larger graphic)
// would have the hit test read past the mask. So a mask read from a frame
// carries the bytes that frame reads of it, and a frame takes a mask only
// when those bytes cover what it will read. Main thread only.

#include <stddef.h>
#include <stdint.h>

class KGraphic;
struct KUIImageFrame;
struct lua_State;

// The bytes a frame's hit test reads of its mask (0 without a mask or a
// graphic); remembered for the mask, which then reads back with that extent.
void KBindingNoteFrameMask(const KUIImageFrame &frame);
// The extent remembered for a mask read from a frame, or 0.
size_t KBindingMaskExtent(const unsigned char *lpMask);
// The mask a frame may take: the one at the stack index when its known bytes
// cover the size given (a negative size: the graphic's), else null with a
// log line naming the call.
const unsigned char *KBindingMaskFor(lua_State *L, int nIndex, const unsigned char *lpMask, KGraphic *lpGraphic,
                                     int32_t nWidth, int32_t nHeight, const char *lpszCall);

#endif
