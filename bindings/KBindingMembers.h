#ifndef KBINDINGMEMBERS_H
#define KBINDINGMEMBERS_H

// Reach functions of the plain number members of records, one instance per
// member: c.bSet writes a[1] into the member, else the member is read into r.
//
//   kAttribute("KDisplay", KBindingType(kType_p_KDisplay), "width", kLong(), kResultNum,
//              KBindingLongMember<KDisplay, &KDisplay::width>)

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "bindings/KBindingEvent.h"
#include "bindings/KBindingRows.h"

template <class C, int32_t C::*Member>
void KBindingLongMember(KBindingCall &c) {
  C *lpRecord = c.object<C>();
  if (c.bSet) lpRecord->*Member = c.a[1].n;
  else c.r.d = lpRecord->*Member;
}

template <class C, float C::*Member>
void KBindingFloatMember(KBindingCall &c) {
  C *lpRecord = c.object<C>();
  if (c.bSet) lpRecord->*Member = c.a[1].f;
  else c.r.d = lpRecord->*Member;
}

template <class C, double C::*Member>
void KBindingDoubleMember(KBindingCall &c) {
  C *lpRecord = c.object<C>();
  if (c.bSet) lpRecord->*Member = c.a[1].d;
  else c.r.d = lpRecord->*Member;
}

template <class C, bool C::*Member>
void KBindingBoolMember(KBindingCall &c) {
  C *lpRecord = c.object<C>();
  if (c.bSet) lpRecord->*Member = c.a[1].b;
  else c.r.b = lpRecord->*Member;
}

// An array member: read as a pointer into the record, written by copying
// whole elements from the given pointer, as many as are known to lie there
// (none for nil).
template <class C, class E, size_t N, E (C::*Member)[N]>
void KBindingArrayMember(KBindingCall &c) {
  E *lpField = c.object<C>()->*Member;
  if (!c.bSet) {
    c.r.p = lpField;
    return;
  }
  const E *lpSource = c.arg<E>(1);
  if (!lpSource) return;
  size_t nKnown = KBindingKnownBytes(c.L, 2) / sizeof(E) * sizeof(E);
  memmove(lpField, lpSource, nKnown < sizeof(E) * N ? nKnown : sizeof(E) * N);
}

// A member that scripts hold as a copy in a userdata of its own (an
// enumeration that is not a number for them, a vector): written from the
// bytes of the given value, read into a new value.
template <class C, class V, V C::*Member>
void KBindingValueMember(KBindingCall &c) {
  C *lpRecord = c.object<C>();
  if (c.bSet) lpRecord->*Member = *c.arg<V>(1);
  else *static_cast<V *>(c.r.p) = lpRecord->*Member;
}

// The row of a 32-bit signed member, and of a single-precision one.
#define K_LONG_MEMBER(Class, member) \
  kAttribute(#Class, KBindingType(kType_p_##Class), #member, kLong(), kResultNum, KBindingLongMember<Class, &Class::member>)
#define K_FLOAT_MEMBER(Class, member) \
  kAttribute(#Class, KBindingType(kType_p_##Class), #member, kFloat(), kResultNum, KBindingFloatMember<Class, &Class::member>)
#define K_DOUBLE_MEMBER(Class, member) \
  kAttribute(#Class, KBindingType(kType_p_##Class), #member, kDouble(), kResultNum, KBindingDoubleMember<Class, &Class::member>)
#define K_BOOL_MEMBER(Class, member) \
  kAttribute(#Class, KBindingType(kType_p_##Class), #member, kBool(), kResultBoolean, KBindingBoolMember<Class, &Class::member>)

// The row of an array member of N elements of Type, declared "Type [N]".
// The record keeps its own elements: the source is copied, never given up.
constexpr KBindingRow KBindingArrayRow(KBindingRow row) {
  row.args[1].nFlags &= (uint8_t)~kArgDisown;
  return row;
}
#define K_ARRAY_MEMBER(Class, member, Type, N)                                                                    \
  KBindingArrayRow(kAttribute(#Class, KBindingType(kType_p_##Class), #member,                                    \
                              kPointer(#Type " [" #N "]", KBindingType(kType_p_##Type)),                           \
                              kResult(kResultPiece, KBindingType(kType_p_##Type), sizeof(Type) * N),             \
                              KBindingArrayMember<Class, Type, N, &Class::member>))

// The row of a member held as a value of its type (no class), declared to
// the wrong-type message by its bare name.
#define K_VALUE_MEMBER(Class, member, Type)                                                                          \
  kAttribute(#Class, KBindingType(kType_p_##Class), #member, kRecord(#Type, KBindingType(kType_p_##Type), sizeof(Type)), \
             kResult(kResultValue, KBindingType(kType_p_##Type), sizeof(Type)), KBindingValueMember<Class, Type, &Class::member>)

#endif
