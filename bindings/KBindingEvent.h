#ifndef KBINDINGEVENT_H
#define KBINDINGEVENT_H

// The event records that scripts build with the KEvent constructor, and what
// is known of the bytes behind a pointer a script gives (an event's body, a
// request's body).

#include <stddef.h>

struct KEvent;
struct lua_State;

// The bytes known to lie at the pointer of the value at nIndex: a packed
// value or a piece carries its extent, another library's userdata its block,
// a host's light userdata is taken at its word (SIZE_MAX); a whole engine
// object gives no size to trust (0), nor does any other value.
size_t KBindingKnownBytes(lua_State *L, int nIndex);

// The record to hand to an event handler in place of lpEvent. A script's
// record whose httpResponseSize goes beyond the bytes known to lie at its
// httpResponseData is copied into lpCopy with the size cut to those bytes
// (logged), so that no handler reads past the body; any other record goes
// as it is. A host's light userdata is taken at its word. Main thread only.
KEvent *KBindingEventToDeliver(KEvent *lpEvent, KEvent *lpCopy);

#endif
