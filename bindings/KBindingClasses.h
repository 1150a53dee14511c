#ifndef KBINDINGCLASSES_H
#define KBINDINGCLASSES_H

// The class records of the bound classes, each defined beside its rows (the
// type table points at them), and the rows of the bound command groups.

#include "bindings/KBindingRows.h"

extern swig_lua_class g_classKHashTable;
extern swig_lua_class g_classKLuaListener;
extern swig_lua_class g_classKLuaScript;
extern swig_lua_class g_classKObjectBase;
extern swig_lua_class g_classKObjectHashable;
extern swig_lua_class g_classKObjectListable;
extern swig_lua_class g_classKScript;
extern swig_lua_class g_classKUIElement;
extern swig_lua_class g_classKUIElementScriptNode;
extern swig_lua_class g_classKUIImage;
extern swig_lua_class g_classKUIImageFrame;
extern swig_lua_class g_classKUIImageVisual;
extern swig_lua_class g_classKUIMessage;
extern swig_lua_class g_classKUIMessageFunctionBase;
extern swig_lua_class g_classKUISlider;
extern swig_lua_class g_classKUIText;

extern const KBindingRow kBindingScriptStatics[];
extern const KBindingRow kUIElementStatics[];
extern const KBindingRow kUITypeTests[];

// The destructor entry of the element and widget classes: a collected owned
// wrapper deletes its element only while the element is in no tree.
void KBindingDeleteElement(void *lpObject);
// The template copy of every element class: a template that carries the
// class name of an image or a text element without being one gives its
// element part only.
class KUIElement;
void KBindingCopyFromTemplate(KUIElement *lpElement, KUIElement *lpTemplate);

#endif
