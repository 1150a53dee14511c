#ifndef KUIMESSAGE_H
#define KUIMESSAGE_H

#include <stdint.h>

class KUIElement;

// Message identifiers carry three tag letters in their top bytes ("kel" for
// elements) and a number in the low byte.
#define K_UIMESSAGE_ID(a, b, c, n) ((int32_t)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (n)))

#define K_UIELEMENT_MSGMOUSEOVER K_UIMESSAGE_ID('k', 'e', 'l', 1)       // became moused-over
#define K_UIELEMENT_MSGMOUSELEAVE K_UIMESSAGE_ID('k', 'e', 'l', 2)      // left moused-over, down or selected
#define K_UIELEMENT_MSGDOWN K_UIMESSAGE_ID('k', 'e', 'l', 3)            // became down
#define K_UIELEMENT_MSGCURRENTLYDOWN K_UIMESSAGE_ID('k', 'e', 'l', 4)   // every frame while down
#define K_UIELEMENT_MSGUP K_UIMESSAGE_ID('k', 'e', 'l', 5)              // left down for a lower state
#define K_UIELEMENT_MSGSELECTED K_UIMESSAGE_ID('k', 'e', 'l', 6)        // became selected
#define K_UIELEMENT_MSGDESELECTED K_UIMESSAGE_ID('k', 'e', 'l', 7)      // left selected
#define K_UIELEMENT_MSGROLLOVER K_UIMESSAGE_ID('k', 'e', 'l', 8)        // a descendant became moused-over
#define K_UIELEMENT_MSGROLLOUT K_UIMESSAGE_ID('k', 'e', 'l', 9)         // a descendant left
#define K_UIELEMENT_MSGDONEANIMATING K_UIMESSAGE_ID('k', 'e', 'l', 10)  // every animation ended
#define K_UIELEMENT_MSGCOLLISIONWITH K_UIMESSAGE_ID('k', 'e', 'l', 11)  // lpParam5: the other element
#define K_UIELEMENT_MSGHIT K_UIMESSAGE_ID('k', 'e', 'l', 12)            // fParam1, fParam2: local point; reply 0 refuses
#define K_UIELEMENT_MSGCHILDDOWN K_UIMESSAGE_ID('k', 'e', 'l', 13)      // a descendant became down
#define K_UIELEMENT_MSGCHILDUP K_UIMESSAGE_ID('k', 'e', 'l', 14)        // a descendant left down
#define K_UIELEMENT_MSGSWIPE K_UIMESSAGE_ID('k', 'e', 'l', 15)          // deltas and phase; non-zero reply consumes

// What a message receiver is handed. The sender presets nReply to its default
// reply; the receiver may change it.
struct KUIMessage {
  int32_t nMessage;        // identifier
  KUIElement *lpElement;   // the element that sent it
  float fParam1;
  float fParam2;
  int32_t nParam3;
  const char *lpszParam4;
  void *lpParam5;          // an element or null: every sender puts one here, as scripts read it as a KUIElement *
  int32_t nReply;
};

// A plain message receiver.
typedef void (*vaxelUiMessageCallBack)(KUIMessage *lpMessage);

// A message receiver bound to an object; the element that holds one owns it.
class KUIMessageFunctionBase {
public:
  virtual ~KUIMessageFunctionBase() {}
  virtual void call(KUIMessage *lpMessage) = 0;
  // True when the other functor calls the same member of the same object.
  virtual bool compare(KUIMessageFunctionBase *lpOther) = 0;
};

// Calls one member function of one object.
template <class T> class KUIMessageFunction : public KUIMessageFunctionBase {
public:
  typedef void (T::*Member)(KUIMessage *lpMessage);

  KUIMessageFunction(T *lpObject, Member lpMember) : _lpObject(lpObject), _lpMember(lpMember) {}

  void call(KUIMessage *lpMessage) override { (_lpObject->*_lpMember)(lpMessage); }
  bool compare(KUIMessageFunctionBase *lpOther) override {
    KUIMessageFunction<T> *lpSame = dynamic_cast<KUIMessageFunction<T> *>(lpOther);
    return lpSame && lpSame->_lpObject == _lpObject && lpSame->_lpMember == _lpMember;
  }

private:
  T *_lpObject;
  Member _lpMember;
};

#endif
