// The frame pass over a still tree, against the floor of a bare walk that
// only calls each element's move hook; then the same tree while 500
// elements tween. Usage: ui_bench [elements] [frames]
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <vector>

#include "tests/ui/ui_test_support.h"

namespace {

class CountingElement : public KUIElement {
public:
  explicit CountingElement(KUIElement *lpParent) : KUIElement(lpParent) {}
  void move() override { nMoves++; }
  static long nMoves;
};
long CountingElement::nMoves = 0;

// The floor: visit every element and call its hook, nothing else.
void bareWalk(KUIElement *lpElement) {
  lpElement->move();
  for (KUIElement *lpChild = lpElement->getFirstChildElement(); lpChild; lpChild = lpChild->getNextSiblingElement())
    bareWalk(lpChild);
}

template <class F> double millisecondsPerFrame(int nFrames, F frame) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < nFrames; i++) frame();
  std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / nFrames;
}

}  // namespace

int main(int argc, char **argv) {
  int nElements = argc > 1 ? atoi(argv[1]) : 2000;
  int nFrames = argc > 2 ? atoi(argv[2]) : 2000;
  RecordingWindow window(1024, 768);
  KUIElement::initialize(&window);
  // Groups of 50 under containers, spread over the screen.
  std::vector<KUIElement *> elements;
  KUIElement *lpGroup = nullptr;
  for (int i = 0; i < nElements; i++) {
    if (i % 50 == 0) {
      lpGroup = new CountingElement(KUIElement::getRootElement());
      lpGroup->setSize(1024, 768);
    }
    KUIElement *lpElement = new CountingElement(lpGroup);
    lpElement->setPosition((float)(i * 37 % 1000), (float)(i * 53 % 740));
    lpElement->setSize(24, 24);
    elements.push_back(lpElement);
  }
  KUIElement::moveAll();  // matrices computed once

  double dFloor = millisecondsPerFrame(nFrames, [] { bareWalk(KUIElement::getRootElement()); });
  double dStill = millisecondsPerFrame(nFrames, [] { KUIElement::moveAll(); });
  printf("still tree of %d elements: moveAll %.4f ms, bare walk %.4f ms, ratio %.2f\n", nElements, dStill, dFloor,
         dStill / dFloor);

  int nTweening = nElements < 500 ? nElements : 500;
  double dTween = millisecondsPerFrame(nFrames, [&] {
    for (int i = 0; i < nTweening; i++)
      if (!elements[i]->isAnimating())
        elements[i]->animatePositionTo((float)((i * 91) % 1000), (float)((i * 17) % 740), 0, 500, K_COUNTER_EASEINOUT);
    KUIElement::moveAll();
  });
  printf("%d of them tweening: moveAll %.4f ms per frame, ratio to the bare walk %.2f\n", nTweening, dTween,
         dTween / dFloor);
  KUIElement::cleanup();
  return 0;
}
