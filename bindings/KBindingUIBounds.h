#ifndef KBINDINGUIBOUNDS_H
#define KBINDINGUIBOUNDS_H

// Hit shapes that scripts hand from element to element. An element owns its
// bounds and deletes them when they are replaced or when it dies, so bounds
// a script took from one element must not reach another while the first
// still holds them, nor after they were deleted. The binding remembers the
// holder of every bounds object it hands out. Main thread only.

class KUIBounds;
class KUIElement;

// The element's bounds, remembered with their holder.
KUIBounds *KBindingGetBounds(KUIElement *lpElement);
// Gives the element the bounds, unless another element holds them or they
// were deleted (refused with a log line).
void KBindingSetBounds(KUIElement *lpElement, KUIBounds *lpBounds, bool bKeep);

#endif
