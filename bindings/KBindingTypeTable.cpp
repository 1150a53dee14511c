/*
 * Describes to the SWIG runtime the 76 pointer types that pass between scripts and wrappers, and
 * which of them may stand in for which. Each type has a record and a cast list; two parallel
 * arrays hold them, so slot n of one belongs to slot n of the other, and n is also the
 * KBindingTypeIndex value. Module initialisation goes through both arrays by way of swig_module,
 * links each list to its record and fills swig_types, the table that wrappers read. A new type
 * therefore needs a record, a list, an entry in both arrays and an enumerator, all at the same
 * sorted position.
 */
#include "bindings/KBindingTypes.h"

#include "bindings/KBindingClasses.h"
#include "bindings/KBindingTables.h"

// Every bound class derives from its base with the base at the start of the
// object, so one converter serves every upcast.
static void *sameAddress(void *lpPointer, int *lpNewMemory) { return lpPointer; }

// The fields run: mangled name, the key for lookup; readable C++ spelling; a dynamic-cast hook and
// the head of the cast list, both null here; the class record; and two numbers. The list head
// stays null until initialisation sets it from swig_cast_initial, so a record read before that
// would match no type. That write is also why these records cannot be const.
static swig_type_info type_p_CScene = {"_p_CScene", "CScene *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_CSprite = {"_p_CSprite", "CSprite *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_EKeyboardLayout = {"_p_EKeyboardLayout", "EKeyboardLayout *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_FILE = {"_p_FILE", "FILE *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KBatch = {"_p_KBatch", "KBatch *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KCounterFunction = {"_p_KCounterFunction", "KCounterFunction *", nullptr, nullptr, nullptr, 0, 0};
// The fifth field ties the type to its class record, through which the runtime reaches the class's
// members for a pointer of this type. The address of a global is a constant, so the link is in
// place before any dynamic initialisation, whatever order the source files are initialised in.
// Where the field is null, as for FILE or KBatch, the pointer still carries its type and can be
// checked, but no class comes with it.
static swig_type_info type_p_KDisplay = {"_p_KDisplay", "KDisplay *", nullptr, nullptr, &g_classKDisplay, 0, 0};
static swig_type_info type_p_KEvent = {"_p_KEvent", "KEvent *", nullptr, nullptr, &g_classKEvent, 0, 0};
static swig_type_info type_p_KGame = {"_p_KGame", "KGame *", nullptr, nullptr, &g_classKGame, 0, 0};
static swig_type_info type_p_KGraphic = {"_p_KGraphic", "KGraphic *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KHashTable = {"_p_KHashTable", "KHashTable *", nullptr, nullptr, &g_classKHashTable, 0, 0};
static swig_type_info type_p_KImage = {"_p_KImage", "KImage *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KLuaListener = {"_p_KLuaListener", "KLuaListener *", nullptr, nullptr, &g_classKLuaListener, 0, 0};
static swig_type_info type_p_KLuaScript = {"_p_KLuaScript", "KLuaScript *", nullptr, nullptr, &g_classKLuaScript, 0, 0};
static swig_type_info type_p_KManagedBitmapFontList = {"_p_KManagedBitmapFontList", "KManagedBitmapFontList *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KManagedFontList = {"_p_KManagedFontList", "KManagedFontList *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KManagedGraphicList = {"_p_KManagedGraphicList", "KManagedGraphicList *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KManagedSampleList = {"_p_KManagedSampleList", "KManagedSampleList *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KMatrix = {"_p_KMatrix", "KMatrix *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KMiscTools = {"_p_KMiscTools", "KMiscTools *", nullptr, nullptr, &g_classKMiscTools, 0, 0};
static swig_type_info type_p_KMiscToolsTime = {"_p_KMiscToolsTime", "KMiscToolsTime *", nullptr, nullptr, &g_classKMiscToolsTime, 0, 0};
static swig_type_info type_p_KObjectBase = {"_p_KObjectBase", "KObjectBase *", nullptr, nullptr, &g_classKObjectBase, 0, 0};
static swig_type_info type_p_KObjectHashable = {"_p_KObjectHashable", "KObjectHashable *", nullptr, nullptr, &g_classKObjectHashable, 0, 0};
static swig_type_info type_p_KObjectListable = {"_p_KObjectListable", "KObjectListable *", nullptr, nullptr, &g_classKObjectListable, 0, 0};
static swig_type_info type_p_KPixelShader = {"_p_KPixelShader", "KPixelShader *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KQEL = {"_p_KQEL", "KQEL *", nullptr, nullptr, &g_classKQEL, 0, 0};
static swig_type_info type_p_KRectangle = {"_p_KRectangle", "KRectangle *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KScript = {"_p_KScript", "KScript *", nullptr, nullptr, &g_classKScript, 0, 0};
static swig_type_info type_p_KSoundBase = {"_p_KSoundBase", "KSoundBase *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KTextFace = {"_p_KTextFace", "KTextFace *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KUIBounds = {"_p_KUIBounds", "KUIBounds *", nullptr, nullptr, nullptr, 0, 0};
// The last field is 1 on KUIButton, KUIElement, KUIImage, KUISlider and KUIText, and 0 on the
// other records. KUIButton has it without a class record, so it does not follow from the fifth
// field and has to be chosen separately for a new type.
static swig_type_info type_p_KUIButton = {"_p_KUIButton", "KUIButton *", nullptr, nullptr, nullptr, 0, 1};
static swig_type_info type_p_KUIElement = {"_p_KUIElement", "KUIElement *", nullptr, nullptr, &g_classKUIElement, 0, 1};
static swig_type_info type_p_KUIElementScriptNode = {"_p_KUIElementScriptNode", "KUIElementScriptNode *", nullptr, nullptr, &g_classKUIElementScriptNode, 0, 0};
// A readable name may hold several spellings split by '|'. SWIG's lookup by readable name tries
// each one, so the type is found with or without the enum keyword, and its error texts show the
// last, here KUIElementState *. The mangled name has one form only, and the sort order goes by
// that.
static swig_type_info type_p_KUIElementState = {"_p_KUIElementState", "enum KUIElementState *|KUIElementState *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KUIHorizAlignMode = {"_p_KUIHorizAlignMode", "enum KUIHorizAlignMode *|KUIHorizAlignMode *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KUIImage = {"_p_KUIImage", "KUIImage *", nullptr, nullptr, &g_classKUIImage, 0, 1};
static swig_type_info type_p_KUIImageFrame = {"_p_KUIImageFrame", "KUIImageFrame *", nullptr, nullptr, &g_classKUIImageFrame, 0, 0};
static swig_type_info type_p_KUIImageVisual = {"_p_KUIImageVisual", "KUIImageVisual *", nullptr, nullptr, &g_classKUIImageVisual, 0, 0};
static swig_type_info type_p_KUIMessage = {"_p_KUIMessage", "KUIMessage *", nullptr, nullptr, &g_classKUIMessage, 0, 0};
static swig_type_info type_p_KUIMessageFunctionBase = {"_p_KUIMessageFunctionBase", "KUIMessageFunctionBase *", nullptr, nullptr, &g_classKUIMessageFunctionBase, 0, 0};
static swig_type_info type_p_KUISlider = {"_p_KUISlider", "KUISlider *", nullptr, nullptr, &g_classKUISlider, 0, 1};
static swig_type_info type_p_KUISliderType = {"_p_KUISliderType", "enum KUISliderType *|KUISliderType *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KUIText = {"_p_KUIText", "KUIText *", nullptr, nullptr, &g_classKUIText, 0, 1};
static swig_type_info type_p_KUITextFlowMode = {"_p_KUITextFlowMode", "enum KUITextFlowMode *|KUITextFlowMode *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KUIVertAlignMode = {"_p_KUIVertAlignMode", "enum KUIVertAlignMode *|KUIVertAlignMode *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KVector2 = {"_p_KVector2", "KVector2 *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KVector3 = {"_p_KVector3", "KVector3 *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KVideoBase = {"_p_KVideoBase", "KVideoBase *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_KWindow = {"_p_KWindow", "KWindow *", nullptr, nullptr, &g_classKWindow, 0, 0};
static swig_type_info type_p_KWindow3dLight = {"_p_KWindow3dLight", "KWindow3dLight *", nullptr, nullptr, &g_classKWindow3dLight, 0, 0};
static swig_type_info type_p_K_TCHAR = {"_p_K_TCHAR", "K_TCHAR *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_K_WNDHANDLE = {"_p_K_WNDHANDLE", "K_WNDHANDLE *", nullptr, nullptr, nullptr, 0, 0};
// HINTERNET is a typedef of LPVOID in the Windows headers, so both pointer spellings name one type
// and share this record. Its key sorts after the K names and before the lower-case ones: in byte
// order capitals come first, then the underscore, then small letters. The same rule puts K_TCHAR
// after KWindow3dLight.
static swig_type_info type_p_LPVOID = {"_p_LPVOID", "HINTERNET *|LPVOID *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_char = {"_p_char", "char *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_eVaxelAlphaOp = {"_p_eVaxelAlphaOp", "eVaxelAlphaOp *", nullptr, nullptr, nullptr, 0, 0};
// A function pointer is mangled as _p_f_, the parameter types joined by underscores, then two
// underscores and the return type. This key reads: pointer to a function that takes HWND, UINT,
// WPARAM and LPARAM and returns bool, just as the second spelling says.
static swig_type_info type_p_f_HWND_UINT_WPARAM_LPARAM__bool = {"_p_f_HWND_UINT_WPARAM_LPARAM__bool", "qelWindowCallBak|bool (*)(HWND,UINT,WPARAM,LPARAM)", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_f_p_KDisplay__bool = {"_p_f_p_KDisplay__bool", "qelEnumDisplayCallBack|bool (*)(KDisplay *)", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_f_p_KEvent__bool = {"_p_f_p_KEvent__bool", "bool (*)(KEvent *)|qelNativeCallBak", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_f_p_KUIMessage__void = {"_p_f_p_KUIMessage__void", "vaxelUiMessageCallBack|void (*)(KUIMessage *)", nullptr, nullptr, nullptr, 0, 0};
// Nested types stay spelled out in the key: p_q_const__char is a pointer to const char, then come
// bool and p_void, and the final __bool is the return type. The double underscore after const only
// ends the qualifier, so not every double underscore marks a return type.
static swig_type_info type_p_f_p_q_const__char_bool_p_void__bool = {"_p_f_p_q_const__char_bool_p_void__bool", "enumProc|bool (*)(char const *,bool,void *)", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_f_void__p_KSoundBase = {"_p_f_void__p_KSoundBase", "KSoundBase *(*)(void)", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_f_void__p_KVideoBase = {"_p_f_void__p_KVideoBase", "KVideoBase *(*)(void)", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_float = {"_p_float", "float *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_long = {"_p_long", "long *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_lua_State = {"_p_lua_State", "lua_State *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_p_KObjectHashable = {"_p_p_KObjectHashable", "KObjectHashable **", nullptr, nullptr, nullptr, 0, 0};
// The readable name is null on the pointer-to-pointer records of KUIElement, KUIImage, KUISlider
// and KUIText. They serve as sources in the cast list of KObjectHashable **. Lookup by mangled key
// still finds them, lookup by C++ spelling cannot, and SWIG's error texts fall back to the mangled
// name.
static swig_type_info type_p_p_KUIElement = {"_p_p_KUIElement", nullptr, nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_p_KUIImage = {"_p_p_KUIImage", nullptr, nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_p_KUISlider = {"_p_p_KUISlider", nullptr, nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_p_KUIText = {"_p_p_KUIText", nullptr, nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_p_void = {"_p_p_void", "void **", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_size_t = {"_p_size_t", "size_t *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_unsigned_char = {"_p_unsigned_char", "unsigned char *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_va_list = {"_p_va_list", "va_list *", nullptr, nullptr, nullptr, 0, 0};
static swig_type_info type_p_void = {"_p_void", "void *", nullptr, nullptr, nullptr, 0, 0};

// Cast lists: the type itself, then the types that convert to it.
static swig_cast_info cast_p_CScene[] = {{&type_p_CScene, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
// Each entry holds the type a pointer comes in as, the converter to apply, and the next and
// previous links, null here because the runtime chains the entries when it loads the module. A
// null converter passes the pointer on unchanged, which is right for the type itself. The all-null
// entry ends the list: the array carries no length, so initialisation reads on until it meets an
// entry without a type, and would run past the array if that were left out.
static swig_cast_info cast_p_CSprite[] = {{&type_p_CSprite, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_EKeyboardLayout[] = {{&type_p_EKeyboardLayout, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_FILE[] = {{&type_p_FILE, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KBatch[] = {{&type_p_KBatch, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KCounterFunction[] = {{&type_p_KCounterFunction, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KDisplay[] = {{&type_p_KDisplay, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KEvent[] = {{&type_p_KEvent, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KGame[] = {{&type_p_KGame, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KGraphic[] = {{&type_p_KGraphic, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KHashTable[] = {{&type_p_KHashTable, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KImage[] = {{&type_p_KImage, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KLuaListener[] = {{&type_p_KLuaListener, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KLuaScript[] = {{&type_p_KLuaScript, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KManagedBitmapFontList[] = {{&type_p_KManagedBitmapFontList, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KManagedFontList[] = {{&type_p_KManagedFontList, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KManagedGraphicList[] = {{&type_p_KManagedGraphicList, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KManagedSampleList[] = {{&type_p_KManagedSampleList, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KMatrix[] = {{&type_p_KMatrix, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KMiscTools[] = {{&type_p_KMiscTools, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KMiscToolsTime[] = {{&type_p_KMiscToolsTime, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
// Types that convert to KObjectBase are listed directly, at whatever depth they derive, because
// matching looks through one list and follows no chains. KUISlider, for one, has an entry here and
// in the lists of KObjectListable, KObjectHashable and KUIElement. A new class has to be added to
// the list of each of its bases, not just the nearest. The order of the derived entries carries no
// meaning: a type occurs at most once, and SWIG moves a matched entry to the front.
static swig_cast_info cast_p_KObjectBase[] = {{&type_p_KObjectBase, nullptr, nullptr, nullptr}, {&type_p_KWindow, sameAddress, nullptr, nullptr}, {&type_p_KObjectListable, sameAddress, nullptr, nullptr}, {&type_p_KMiscTools, sameAddress, nullptr, nullptr}, {&type_p_KQEL, sameAddress, nullptr, nullptr}, {&type_p_KUISlider, sameAddress, nullptr, nullptr}, {&type_p_KLuaListener, sameAddress, nullptr, nullptr}, {&type_p_KHashTable, sameAddress, nullptr, nullptr}, {&type_p_KUIElementScriptNode, sameAddress, nullptr, nullptr}, {&type_p_KObjectHashable, sameAddress, nullptr, nullptr}, {&type_p_KGame, sameAddress, nullptr, nullptr}, {&type_p_KUIElement, sameAddress, nullptr, nullptr}, {&type_p_KUIText, sameAddress, nullptr, nullptr}, {&type_p_KUIImage, sameAddress, nullptr, nullptr}, {&type_p_KScript, sameAddress, nullptr, nullptr}, {&type_p_KLuaScript, sameAddress, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
// Entries lead from derived to base only: a KUIText * is taken where a KObjectHashable * is
// wanted, but cast_p_KUIText has no entry for KObjectHashable, so the reverse is refused.
// sameAddress never writes lpNewMemory, because it creates no object whose ownership would pass
// on. A class whose base part did not sit at its start, as can happen with multiple inheritance,
// could not use it and would need a converter that adjusts the pointer.
static swig_cast_info cast_p_KObjectHashable[] = {{&type_p_KObjectHashable, nullptr, nullptr, nullptr}, {&type_p_KUIElement, sameAddress, nullptr, nullptr}, {&type_p_KUIImage, sameAddress, nullptr, nullptr}, {&type_p_KUISlider, sameAddress, nullptr, nullptr}, {&type_p_KUIText, sameAddress, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
// KObjectHashable is itself a source here, and the four types that convert to it are repeated,
// since its list is not consulted. KLuaListener and KUIElementScriptNode appear here but not under
// KObjectHashable, so they pass as listable and are refused as hashable. Whatever is added to this
// list belongs in cast_p_KObjectBase too.
static swig_cast_info cast_p_KObjectListable[] = {{&type_p_KObjectListable, nullptr, nullptr, nullptr}, {&type_p_KUIElement, sameAddress, nullptr, nullptr}, {&type_p_KUIImage, sameAddress, nullptr, nullptr}, {&type_p_KUIElementScriptNode, sameAddress, nullptr, nullptr}, {&type_p_KLuaListener, sameAddress, nullptr, nullptr}, {&type_p_KUISlider, sameAddress, nullptr, nullptr}, {&type_p_KUIText, sameAddress, nullptr, nullptr}, {&type_p_KObjectHashable, sameAddress, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KPixelShader[] = {{&type_p_KPixelShader, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KQEL[] = {{&type_p_KQEL, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KRectangle[] = {{&type_p_KRectangle, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KScript[] = {{&type_p_KScript, nullptr, nullptr, nullptr}, {&type_p_KLuaScript, sameAddress, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KSoundBase[] = {{&type_p_KSoundBase, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KTextFace[] = {{&type_p_KTextFace, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUIBounds[] = {{&type_p_KUIBounds, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUIButton[] = {{&type_p_KUIButton, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
// Traced for a wrapper that wants a KUIElement * and is handed a KUIImage *: it names slot 32, the
// record there leads to this list, the KUIImage entry matches, and sameAddress gives back the same
// pointer, now read as KUIElement *. For a KWindow * the walk reaches the end without a match.
static swig_cast_info cast_p_KUIElement[] = {{&type_p_KUIElement, nullptr, nullptr, nullptr}, {&type_p_KUIImage, sameAddress, nullptr, nullptr}, {&type_p_KUISlider, sameAddress, nullptr, nullptr}, {&type_p_KUIText, sameAddress, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUIElementScriptNode[] = {{&type_p_KUIElementScriptNode, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUIElementState[] = {{&type_p_KUIElementState, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUIHorizAlignMode[] = {{&type_p_KUIHorizAlignMode, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUIImage[] = {{&type_p_KUIImage, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUIImageFrame[] = {{&type_p_KUIImageFrame, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUIImageVisual[] = {{&type_p_KUIImageVisual, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUIMessage[] = {{&type_p_KUIMessage, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUIMessageFunctionBase[] = {{&type_p_KUIMessageFunctionBase, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
// No other type converts to KUISlider. A pointer recorded as KUIElement * does not match here even
// if the object behind it is a slider, since matching goes by the type recorded with the pointer
// and not by the object.
static swig_cast_info cast_p_KUISlider[] = {{&type_p_KUISlider, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUISliderType[] = {{&type_p_KUISliderType, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUIText[] = {{&type_p_KUIText, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUITextFlowMode[] = {{&type_p_KUITextFlowMode, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KUIVertAlignMode[] = {{&type_p_KUIVertAlignMode, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KVector2[] = {{&type_p_KVector2, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KVector3[] = {{&type_p_KVector3, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KVideoBase[] = {{&type_p_KVideoBase, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KWindow[] = {{&type_p_KWindow, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_KWindow3dLight[] = {{&type_p_KWindow3dLight, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_K_TCHAR[] = {{&type_p_K_TCHAR, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_K_WNDHANDLE[] = {{&type_p_K_WNDHANDLE, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_LPVOID[] = {{&type_p_LPVOID, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_char[] = {{&type_p_char, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_eVaxelAlphaOp[] = {{&type_p_eVaxelAlphaOp, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_f_HWND_UINT_WPARAM_LPARAM__bool[] = {{&type_p_f_HWND_UINT_WPARAM_LPARAM__bool, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_f_p_KDisplay__bool[] = {{&type_p_f_p_KDisplay__bool, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_f_p_KEvent__bool[] = {{&type_p_f_p_KEvent__bool, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_f_p_KUIMessage__void[] = {{&type_p_f_p_KUIMessage__void, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_f_p_q_const__char_bool_p_void__bool[] = {{&type_p_f_p_q_const__char_bool_p_void__bool, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_f_void__p_KSoundBase[] = {{&type_p_f_void__p_KSoundBase, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_f_void__p_KVideoBase[] = {{&type_p_f_void__p_KVideoBase, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_float[] = {{&type_p_float, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_long[] = {{&type_p_long, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_lua_State[] = {{&type_p_lua_State, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
// These conversions leave both levels alone: the outer address is returned as it came, and the
// pointer stored there is simply read as KObjectHashable *. That works only while the base lies at
// the start of the object, because a converter sees just the outer address and could not shift the
// inner pointer without writing to the caller's variable. C++ has no implicit conversion between
// these types, so these entries are what admits them.
static swig_cast_info cast_p_p_KObjectHashable[] = {{&type_p_p_KObjectHashable, nullptr, nullptr, nullptr}, {&type_p_p_KUIElement, sameAddress, nullptr, nullptr}, {&type_p_p_KUIImage, sameAddress, nullptr, nullptr}, {&type_p_p_KUISlider, sameAddress, nullptr, nullptr}, {&type_p_p_KUIText, sameAddress, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_p_KUIElement[] = {{&type_p_p_KUIElement, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_p_KUIImage[] = {{&type_p_p_KUIImage, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_p_KUISlider[] = {{&type_p_p_KUISlider, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_p_KUIText[] = {{&type_p_p_KUIText, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_p_void[] = {{&type_p_p_void, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_size_t[] = {{&type_p_size_t, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_unsigned_char[] = {{&type_p_unsigned_char, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_va_list[] = {{&type_p_va_list, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};
static swig_cast_info cast_p_void[] = {{&type_p_void, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}};

// Order matters twice. SWIG finds a type by mangled name with a binary search, so an entry out of
// byte order could be missed though present. The position is also the slot that KBindingTypeIndex
// names: KObjectBase is the 22nd entry, slot 21, in the enum as well. The compiler rejects surplus
// entries only; one left out shifts all later ones down and leaves a null in the last slot.
swig_type_info *swig_type_initial[kBindingTypeCount] = {
  &type_p_CScene,
  &type_p_CSprite,
  &type_p_EKeyboardLayout,
  &type_p_FILE,
  &type_p_KBatch,
  &type_p_KCounterFunction,
  &type_p_KDisplay,
  &type_p_KEvent,
  &type_p_KGame,
  &type_p_KGraphic,
  &type_p_KHashTable,
  &type_p_KImage,
  &type_p_KLuaListener,
  &type_p_KLuaScript,
  &type_p_KManagedBitmapFontList,
  &type_p_KManagedFontList,
  &type_p_KManagedGraphicList,
  &type_p_KManagedSampleList,
  &type_p_KMatrix,
  &type_p_KMiscTools,
  &type_p_KMiscToolsTime,
  &type_p_KObjectBase,
  &type_p_KObjectHashable,
  &type_p_KObjectListable,
  &type_p_KPixelShader,
  &type_p_KQEL,
  &type_p_KRectangle,
  &type_p_KScript,
  &type_p_KSoundBase,
  &type_p_KTextFace,
  &type_p_KUIBounds,
  &type_p_KUIButton,
  &type_p_KUIElement,
  &type_p_KUIElementScriptNode,
  &type_p_KUIElementState,
  &type_p_KUIHorizAlignMode,
  &type_p_KUIImage,
  &type_p_KUIImageFrame,
  &type_p_KUIImageVisual,
  &type_p_KUIMessage,
  &type_p_KUIMessageFunctionBase,
  &type_p_KUISlider,
  &type_p_KUISliderType,
  &type_p_KUIText,
  &type_p_KUITextFlowMode,
  &type_p_KUIVertAlignMode,
  &type_p_KVector2,
  &type_p_KVector3,
  &type_p_KVideoBase,
  &type_p_KWindow,
  &type_p_KWindow3dLight,
  &type_p_K_TCHAR,
  &type_p_K_WNDHANDLE,
  &type_p_LPVOID,
  &type_p_char,
  &type_p_eVaxelAlphaOp,
  &type_p_f_HWND_UINT_WPARAM_LPARAM__bool,
  &type_p_f_p_KDisplay__bool,
  &type_p_f_p_KEvent__bool,
  &type_p_f_p_KUIMessage__void,
  &type_p_f_p_q_const__char_bool_p_void__bool,
  &type_p_f_void__p_KSoundBase,
  &type_p_f_void__p_KVideoBase,
  &type_p_float,
  &type_p_long,
  &type_p_lua_State,
  &type_p_p_KObjectHashable,
  &type_p_p_KUIElement,
  &type_p_p_KUIImage,
  &type_p_p_KUISlider,
  &type_p_p_KUIText,
  &type_p_p_void,
  &type_p_size_t,
  &type_p_unsigned_char,
  &type_p_va_list,
  &type_p_void,
};

// Entry n has to be the list that starts with the record in swig_type_initial[n], because the two
// are paired by index alone. With slots 36 and 37 swapped, KUIImage would get the list of
// KUIImageFrame, and a KUIImage * would no longer match its own type.
swig_cast_info *swig_cast_initial[kBindingTypeCount] = {
  cast_p_CScene,
  cast_p_CSprite,
  cast_p_EKeyboardLayout,
  cast_p_FILE,
  cast_p_KBatch,
  cast_p_KCounterFunction,
  cast_p_KDisplay,
  cast_p_KEvent,
  cast_p_KGame,
  cast_p_KGraphic,
  cast_p_KHashTable,
  cast_p_KImage,
  cast_p_KLuaListener,
  cast_p_KLuaScript,
  cast_p_KManagedBitmapFontList,
  cast_p_KManagedFontList,
  cast_p_KManagedGraphicList,
  cast_p_KManagedSampleList,
  cast_p_KMatrix,
  cast_p_KMiscTools,
  cast_p_KMiscToolsTime,
  cast_p_KObjectBase,
  cast_p_KObjectHashable,
  cast_p_KObjectListable,
  cast_p_KPixelShader,
  cast_p_KQEL,
  cast_p_KRectangle,
  cast_p_KScript,
  cast_p_KSoundBase,
  cast_p_KTextFace,
  cast_p_KUIBounds,
  cast_p_KUIButton,
  cast_p_KUIElement,
  cast_p_KUIElementScriptNode,
  cast_p_KUIElementState,
  cast_p_KUIHorizAlignMode,
  cast_p_KUIImage,
  cast_p_KUIImageFrame,
  cast_p_KUIImageVisual,
  cast_p_KUIMessage,
  cast_p_KUIMessageFunctionBase,
  cast_p_KUISlider,
  cast_p_KUISliderType,
  cast_p_KUIText,
  cast_p_KUITextFlowMode,
  cast_p_KUIVertAlignMode,
  cast_p_KVector2,
  cast_p_KVector3,
  cast_p_KVideoBase,
  cast_p_KWindow,
  cast_p_KWindow3dLight,
  cast_p_K_TCHAR,
  cast_p_K_WNDHANDLE,
  cast_p_LPVOID,
  cast_p_char,
  cast_p_eVaxelAlphaOp,
  cast_p_f_HWND_UINT_WPARAM_LPARAM__bool,
  cast_p_f_p_KDisplay__bool,
  cast_p_f_p_KEvent__bool,
  cast_p_f_p_KUIMessage__void,
  cast_p_f_p_q_const__char_bool_p_void__bool,
  cast_p_f_void__p_KSoundBase,
  cast_p_f_void__p_KVideoBase,
  cast_p_float,
  cast_p_long,
  cast_p_lua_State,
  cast_p_p_KObjectHashable,
  cast_p_p_KUIElement,
  cast_p_p_KUIImage,
  cast_p_p_KUISlider,
  cast_p_p_KUIText,
  cast_p_p_void,
  cast_p_size_t,
  cast_p_unsigned_char,
  cast_p_va_list,
  cast_p_void,
};

// Static storage starts zeroed, so a wrapper that ran before module initialisation would read a
// null type. Slots 0 to 75 then receive record pointers, and slot 76 stays null as the end mark.
// In SWIG's scheme a slot need not point to the record defined above: if another loaded module
// already has a type with the same mangled name, that module's record is used, so that both agree
// on the type. Type identity should therefore be tested through these slots, not against the
// address of a type_p_ record.
swig_type_info *swig_types[kBindingTypeCount + 1];

// The size is kBindingTypeCount without the end mark, so the name search covers real types only.
// The first null is the link to the next module, which SWIG sets when it joins the loaded modules
// in a ring; the last is the module's client data.
swig_module_info swig_module = {swig_types, kBindingTypeCount, nullptr, swig_type_initial, swig_cast_initial, nullptr};
