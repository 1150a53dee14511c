#ifndef KBINDINGHASHKEYS_H
#define KBINDINGHASHKEYS_H

// The keys that scripts give plain hashable objects. A key set with
// setHashKey is the bytes of the script's own string: the state's registry
// holds that string until the key changes or the object dies. A key set
// through _lpszHashKey is a copy, freed at the same points. When a state
// closes while one of its strings still keys a live object, the object is
// given a copy of the text, so that no key ever dangles.

struct lua_State;
class KObjectHashable;

// Keys the object on the string at nIndex (nil: a null key).
void KBindingKeyOnString(lua_State *L, KObjectHashable *lpObject, int nIndex);
// Keys the object on a copy of the text (null: a null key).
void KBindingKeyOnCopy(lua_State *L, KObjectHashable *lpObject, const char *lpszKey);
// Releases what keys an object that is being deleted.
void KBindingForgetKey(KObjectHashable *lpObject);

#endif
