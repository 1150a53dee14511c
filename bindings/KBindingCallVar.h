#ifndef KBINDINGCALLVAR_H
#define KBINDINGCALLVAR_H

// The calls with a variable list of values, of scripts and of elements:
// their parameters after the object, and the test of their two arrays.

#include "bindings/KBindingRows.h"
#include "bindings/KBindingTypes.h"

#define K_CALLVAR_ARGS                                                                                         \
  {kText(), kLong(), kText(), kPointer("void *[]", KBindingType(kType_p_p_void)), kLong(), kText(),          \
   kPointer("void *[]", KBindingType(kType_p_p_void))}

// Whether the arrays at the two stack indexes hold as many pointer-sized
// slots as their counts name, so far as their userdata knows; a count above
// 0 needs an array.
bool KBindingCallVarArraysFit(lua_State *L, int nInputs, int32_t nInputCount, int nOutputs, int32_t nOutputCount);

#endif
