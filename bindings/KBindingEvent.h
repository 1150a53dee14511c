#ifndef KBINDINGEVENT_H
#define KBINDINGEVENT_H

// The event records that scripts build with the KEvent constructor, and what
// is known of the body each one points at.

struct KEvent;

// The record to hand to an event handler in place of lpEvent. A script's
// record whose httpResponseSize goes beyond the bytes known to lie at its
// httpResponseData is copied into lpCopy with the size cut to those bytes
// (logged), so that no handler reads past the body; any other record goes
// as it is. A host's light userdata is taken at its word. Main thread only.
KEvent *KBindingEventToDeliver(KEvent *lpEvent, KEvent *lpCopy);

#endif
