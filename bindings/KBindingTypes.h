/*
 * Numbers the binding's pointer types and declares the tables those numbers index. Wrapper code
 * turns an enumerator into the address of a swig_types slot with KBindingType and reads the record
 * there once the module is initialised. The enum, swig_type_initial and swig_cast_initial share
 * one order, so a type has to be added to all three at the same place.
 */
#ifndef KBINDINGTYPES_H
#define KBINDINGTYPES_H

// The type records of the module, in the byte order of their mangled names
// (the lookup by name is a binary search). Wrappers name a type by its slot,
// which module initialisation fills: KBindingType(kType_p_KUIElement).

#include "bindings/KBindingRuntime.h"

enum KBindingTypeIndex {
  kType_p_CScene,
  kType_p_CSprite,
  kType_p_EKeyboardLayout,
  kType_p_FILE,
  kType_p_KBatch,
  kType_p_KCounterFunction,
  kType_p_KDisplay,
  kType_p_KEvent,
  kType_p_KGame,
  kType_p_KGraphic,
  kType_p_KHashTable,
  kType_p_KImage,
  kType_p_KLuaListener,
  kType_p_KLuaScript,
  kType_p_KManagedBitmapFontList,
  kType_p_KManagedFontList,
  kType_p_KManagedGraphicList,
  kType_p_KManagedSampleList,
  kType_p_KMatrix,
  kType_p_KMiscTools,
  kType_p_KMiscToolsTime,
  kType_p_KObjectBase,
  kType_p_KObjectHashable,
  kType_p_KObjectListable,
  kType_p_KPixelShader,
  kType_p_KQEL,
  kType_p_KRectangle,
  kType_p_KScript,
  kType_p_KSoundBase,
  kType_p_KTextFace,
  kType_p_KUIBounds,
  kType_p_KUIButton,
  kType_p_KUIElement,
  kType_p_KUIElementScriptNode,
  kType_p_KUIElementState,
  kType_p_KUIHorizAlignMode,
  kType_p_KUIImage,
  kType_p_KUIImageFrame,
  kType_p_KUIImageVisual,
  kType_p_KUIMessage,
  kType_p_KUIMessageFunctionBase,
  kType_p_KUISlider,
  kType_p_KUISliderType,
  kType_p_KUIText,
  kType_p_KUITextFlowMode,
  kType_p_KUIVertAlignMode,
  kType_p_KVector2,
  kType_p_KVector3,
  kType_p_KVideoBase,
  kType_p_KWindow,
  kType_p_KWindow3dLight,
  kType_p_K_TCHAR,
  kType_p_K_WNDHANDLE,
  kType_p_LPVOID,
  kType_p_char,
  kType_p_eVaxelAlphaOp,
  kType_p_f_HWND_UINT_WPARAM_LPARAM__bool,
  kType_p_f_p_KDisplay__bool,
  kType_p_f_p_KEvent__bool,
  kType_p_f_p_KUIMessage__void,
  kType_p_f_p_q_const__char_bool_p_void__bool,
  kType_p_f_void__p_KSoundBase,
  kType_p_f_void__p_KVideoBase,
  kType_p_float,
  kType_p_long,
  kType_p_lua_State,
  kType_p_p_KObjectHashable,
  kType_p_p_KUIElement,
  kType_p_p_KUIImage,
  kType_p_p_KUISlider,
  kType_p_p_KUIText,
  kType_p_p_void,
  kType_p_size_t,
  kType_p_unsigned_char,
  kType_p_va_list,
  kType_p_void,
  // Comes after the last type, so it equals their number, 76, and sizes the tables; a new type
  // goes above it, in its sorted place.
  kBindingTypeCount
};

extern swig_type_info *swig_types[kBindingTypeCount + 1];
extern swig_type_info *swig_type_initial[kBindingTypeCount];
extern swig_cast_info *swig_cast_initial[kBindingTypeCount];
extern swig_module_info swig_module;

// Gives the slot's address, not its content: the address is a constant, fit for static tables,
// while the record pointer in the slot is null until initialisation. Passing kBindingTypeCount
// would give the end slot, which holds no type.
constexpr swig_type_info **KBindingType(KBindingTypeIndex nIndex) { return &swig_types[nIndex]; }

#endif
