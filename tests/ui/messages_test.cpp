/*
 * Checks how a message sent from an element finds its receiver and how the answer travels back.
 * Each chain test builds parents and children under the root, attaches a plain callback or a
 * member functor to one of them, sends from an element and compares the reply, which the receiver
 * writes into the message itself. Copies made by the plain callback gather in one vector shared
 * across the file, so a test that counts them clears it first. The last test deletes elements from
 * inside their own receivers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/ui_test_support.h"

namespace {

typedef UITree MessageTest;

std::vector<KUIMessage> g_received;
void record(KUIMessage *lpMessage) {
  g_received.push_back(*lpMessage);
  lpMessage->nReply = 42;
}

class Receiver {
public:
  void onMessage(KUIMessage *lpMessage) {
    calls.push_back(*lpMessage);
    lpMessage->nReply = 7;
  }
  void other(KUIMessage *) {}
  std::vector<KUIMessage> calls;
};

TEST_F(MessageTest, TheNearestReceiverUpTheChainAnswers) {
  g_received.clear();
  KUIElement *lpScene = new KUIElement(KUIElement::getRootElement());
  KUIElement *lpPanel = new KUIElement(lpScene);
  KUIElement *lpButton = new KUIElement(lpPanel);
  // The fifth argument is the reply to start from: with no receiver on the chain it comes back
  // unchanged, here 1.
  EXPECT_EQ(lpButton->sendMessage(K_UIELEMENT_MSGHIT, 1.5f, 2.5f, 3, 1), 1);  // nobody listens
  lpScene->setMessageCallBack(record);
  EXPECT_EQ(lpButton->sendMessage(K_UIELEMENT_MSGSWIPE, 1.5f, 2.5f, 2, 0, "text", lpPanel), 42);
  ASSERT_EQ(g_received.size(), 1u);
  const KUIMessage &message = g_received[0];
  EXPECT_EQ(message.nMessage, 1801808911);
  EXPECT_EQ(message.lpElement, lpButton);
  EXPECT_EQ(message.fParam1, 1.5f);
  EXPECT_EQ(message.fParam2, 2.5f);
  EXPECT_EQ(message.nParam3, 2);
  EXPECT_STREQ(message.lpszParam4, "text");
  EXPECT_EQ(message.lpParam5, lpPanel);

  Receiver receiver;
  // The panel is nearer to the button than the scene, so the functor answers 7 and the scene's
  // callback gets nothing: g_received stays at 1.
  lpPanel->setMessageFunction(new KUIMessageFunction<Receiver>(&receiver, &Receiver::onMessage));
  EXPECT_EQ(lpButton->sendMessage(K_UIELEMENT_MSGMOUSEOVER), 7);
  EXPECT_EQ(receiver.calls.size(), 1u);
  EXPECT_EQ(g_received.size(), 1u);
  // Disabling the sender is enough: the panel still listens, but the message never leaves the
  // button and the starting reply 1 comes back.
  lpButton->disableMessages(true);
  EXPECT_EQ(lpButton->sendMessage(K_UIELEMENT_MSGHIT, 0, 0, 0, 1), 1);
  EXPECT_EQ(receiver.calls.size(), 1u);
  lpButton->disableMessages(false);
  // A callback replaces the functor, which the element deletes.
  lpPanel->setMessageCallBack(record);
  EXPECT_EQ(lpPanel->_lpMessageFunction, nullptr);
  EXPECT_EQ(lpButton->sendMessage(K_UIELEMENT_MSGUP), 42);
  EXPECT_EQ(g_received.size(), 2u);
}

TEST(MessageFunction, ComparesObjectAndMember) {
  Receiver a, b;
  // Against f1, f2 is another object with equal contents, f3 differs only in the receiver and f4
  // only in the member function.
  KUIMessageFunction<Receiver> f1(&a, &Receiver::onMessage), f2(&a, &Receiver::onMessage), f3(&b, &Receiver::onMessage),
      f4(&a, &Receiver::other);
  EXPECT_TRUE(f1.compare(&f2));
  EXPECT_FALSE(f1.compare(&f3));
  EXPECT_FALSE(f1.compare(&f4));
}

TEST(MessageIdentifiers, CarryTheElementTag) {
  EXPECT_EQ(K_UIELEMENT_MSGMOUSEOVER, 1801808897);
  EXPECT_EQ(K_UIELEMENT_MSGCOLLISIONWITH, 1801808907);
  EXPECT_EQ(K_UIELEMENT_MSGSWIPE, 1801808911);
}

// A plain callback is handed nothing but the message, so the element to delete reaches it through
// this global.
KUIElement *g_lpDoomed = nullptr;
void deleteSender(KUIMessage *lpMessage) {
  delete g_lpDoomed;
  // Written after both elements are gone, so the message must not live in either of them.
  lpMessage->nReply = 5;
}

TEST_F(MessageTest, AReceiverMayDeleteTheSenderAndItself) {
  for (bool bInBracket : {false, true}) {
    SCOPED_TRACE(bInBracket);
    KUIElement *lpScene = new KUIElement(KUIElement::getRootElement());
    KUIElement *lpSender = new KUIElement(lpScene);
    lpScene->setMessageCallBack(deleteSender);
    g_lpDoomed = lpScene;  // the receiver's own element, with the sender in it
    int32_t nBefore = KUIElement::getTotalElementsCount();
    if (bInBracket) KUIElement::beginDispatch();
    EXPECT_EQ(lpSender->sendMessage(K_UIELEMENT_MSGDOWN), 5);
    if (bInBracket) KUIElement::endDispatch();
    // Two fewer: the scene and the sender it owned. Inside a bracket the count is read only after
    // endDispatch().
    EXPECT_EQ(KUIElement::getTotalElementsCount(), nBefore - 2);
  }
  // A functor deleted with its element during its own call.
  KUIElement *lpScene = new KUIElement(KUIElement::getRootElement());
  struct SelfDeleting {
    KUIElement *lpElement;
    // Deleting the element deletes the functor being called, but not this receiver, which is on
    // the test's stack. The reply is left alone, so the 3 passed in returns.
    void onMessage(KUIMessage *lpMessage) { delete lpElement; }
  } receiver{lpScene};
  lpScene->setMessageFunction(new KUIMessageFunction<SelfDeleting>(&receiver, &SelfDeleting::onMessage));
  EXPECT_EQ(lpScene->sendMessage(K_UIELEMENT_MSGDOWN, 0, 0, 0, 3), 3);
}

}  // namespace
