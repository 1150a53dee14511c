#ifndef KTEXTBATCHRELEASE_H
#define KTEXTBATCHRELEASE_H

// The fonts, a layer above, share one vertex batch of the current device.
// Every window's clean-up releases it with the device; the fonts install the
// release and make the batch again on their next use.

typedef void (*KTextBatchReleaseProc)();
void kSetTextBatchRelease(KTextBatchReleaseProc lpRelease);
void kReleaseTextBatch();

#endif
