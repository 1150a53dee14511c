#ifndef KBINDINGUIBOUNDS_H
#define KBINDINGUIBOUNDS_H

// Hit shapes that scripts hand from element to element and from frame to
// frame. An element owns its bounds, and an image each frame's, and deletes
// them when they are replaced or when it dies, so bounds a script took from
// one place must not reach another while the first still holds them, nor
// after they were deleted. The binding remembers the holder of every bounds
// object it hands out: an element, or an image and one of its frames (an
// image's own bounds are those of its frame 0). Main thread only.

#include <stdint.h>

class KUIBounds;
class KUIElement;
class KUIImage;

// The element's bounds, remembered with their holder (null when they cannot
// be: the binding could not hear of the holder's death).
KUIBounds *KBindingGetBounds(KUIElement *lpElement);
// Gives the element the bounds, unless another element or frame holds them
// or they were deleted (refused with a log line).
void KBindingSetBounds(KUIElement *lpElement, KUIBounds *lpBounds, bool bKeep);
// The same for one frame of an image: bounds a frame copy handed out (false:
// not remembered, the copy must not keep them), and the frame setter.
bool KBindingNoteFrameBounds(KUIImage *lpImage, int32_t nFrame, KUIBounds *lpBounds);
void KBindingSetFrameBounds(KUIImage *lpImage, int32_t nFrame, KUIBounds *lpBounds, bool bKeep);

#endif
