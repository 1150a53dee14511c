#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <type_traits>
#include <vector>

#include "core/KAsciiText.h"
#include "core/KGrowBuffer.h"
#include "core/KHashTable.h"
#include "core/KIdIndex.h"
#include "core/KList.h"
#include "core/KNameIndex.h"
#include "core/KRectangle.h"
#include "core/KSizeCheck.h"
#include "core/KStringUtil.h"

namespace {

struct Item : public KObjectListable {
  explicit Item(int n) : nId(n) {}
  int nId;
};

std::vector<int> forward(const KList<Item> &list) {
  std::vector<int> ids;
  for (Item *p = list.getHead(); p; p = KList<Item>::next(p)) ids.push_back(p->nId);
  return ids;
}

std::vector<int> backward(const KList<Item> &list) {
  std::vector<int> ids;
  for (Item *p = list.getTail(); p; p = KList<Item>::prev(p)) ids.push_back(p->nId);
  return ids;
}

TEST(KList, AddAndRemoveKeepOrderAndLinks) {
  struct Case {
    const char *lpszName;
    std::vector<int> removed;   // ids removed, in order, from items 0..3
    std::vector<int> expected;  // what stays, head to tail
  };
  const Case cases[] = {
      {"nothing removed", {}, {0, 1, 2, 3}},
      {"head", {0}, {1, 2, 3}},
      {"tail", {3}, {0, 1, 2}},
      {"middle", {1}, {0, 2, 3}},
      {"all from the head", {0, 1, 2, 3}, {}},
      {"all from the tail", {3, 2, 1, 0}, {}},
      {"alternate", {2, 0}, {1, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszName);
    Item items[4] = {Item(0), Item(1), Item(2), Item(3)};
    KList<Item> list;
    for (Item &item : items) list.addToTail(&item);
    for (int id : c.removed) list.remove(&items[id]);

    EXPECT_EQ(forward(list), c.expected);
    std::vector<int> reversed(c.expected.rbegin(), c.expected.rend());
    EXPECT_EQ(backward(list), reversed);
    EXPECT_EQ(list.getCount(), (int32_t)c.expected.size());
    if (c.expected.empty()) {
      EXPECT_EQ(list.getHead(), nullptr);
      EXPECT_EQ(list.getTail(), nullptr);
    } else {
      EXPECT_EQ(list.getHead()->_lpPrev, nullptr);
      EXPECT_EQ(list.getTail()->_lpNext, nullptr);
    }
  }
}

TEST(KList, RemovedItemKeepsItsLinksSoAWalkCanGoOn) {
  Item a(0), b(1), c(2);
  KList<Item> list;
  list.addToTail(&a);
  list.addToTail(&b);
  list.addToTail(&c);
  list.remove(&b);
  EXPECT_EQ(b._lpNext, &c);
  EXPECT_EQ(b._lpPrev, &a);
}

TEST(KList, InsertBeforeAndAddToHead) {
  Item a(0), b(1), c(2), d(3);
  KList<Item> list;
  list.addToTail(&b);
  list.insertBefore(&a, &b);      // new head
  list.insertBefore(&d, nullptr);  // tail
  list.insertBefore(&c, &d);      // middle
  EXPECT_EQ(forward(list), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(backward(list), (std::vector<int>{3, 2, 1, 0}));

  Item e(4);
  list.addToHead(&e);
  EXPECT_EQ(forward(list), (std::vector<int>{4, 0, 1, 2, 3}));
  EXPECT_EQ(list.getCount(), 5);
}

TEST(KList, ListCanBeAnItemOfAnotherList) {
  KList<Item> inner;
  KList<KList<Item>> outer;
  outer.addToTail(&inner);
  EXPECT_EQ(outer.getHead(), &inner);
}

struct Named : public KObjectHashable {
  explicit Named(const char *lpszKey) : szKey(lpszKey) { setHashKey(szKey.c_str()); }
  std::string szKey;
};

TEST(KHashTable, HashFoldsCaseAndFollowsTheFormula) {
  auto reference = [](const char *s) {
    uint32_t h = 0;
    for (; *s; s++) h = h * 31 + (uint32_t)(int32_t)(signed char)tolower(*s);
    return (int32_t)(h & 63);
  };
  const char *keys[] = {"", "a", "Scene", "SCENE", "data/graphics/back.jem", "\xC3\xA9t\xC3\xA9", "Zz09_-"};
  for (const char *key : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(KHashTable::hashCompute(key), reference(key));
  }
  EXPECT_EQ(KHashTable::hashCompute("Scene"), KHashTable::hashCompute("SCENE"));
  EXPECT_EQ(KHashTable::hashCompute(""), 0);
  EXPECT_EQ(KHashTable::hashCompute("a"), 'a' & 63);
}

TEST(KHashTable, FindExactAndIgnoringCase) {
  Named scene("Scene"), other("menu");
  KHashTable table;
  table.hashInsert(&scene);
  table.hashInsert(&other);

  struct Case {
    const char *lpszKey;
    Named *lpExact;
    Named *lpNoCase;
  };
  const Case cases[] = {
      {"Scene", &scene, &scene}, {"SCENE", nullptr, &scene}, {"scene", nullptr, &scene},
      {"menu", &other, &other},  {"MENU", nullptr, &other},  {"Scen", nullptr, nullptr},
      {"Scenes", nullptr, nullptr}, {"", nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszKey);
    EXPECT_EQ(table.hashFind(c.lpszKey), c.lpExact);
    EXPECT_EQ(table.hashFindNoCase(c.lpszKey), c.lpNoCase);
  }
}

TEST(KHashTable, SameKeyFindsTheMostRecentFrontInsert) {
  Named first("key"), second("key"), appended("key");
  KHashTable table;
  table.hashInsert(&first);
  table.hashInsert(&second);
  table.hashInsertAfter(&appended);
  EXPECT_EQ(table.hashFind("key"), &second);
  table.hashRemove(&second);
  EXPECT_EQ(table.hashFind("key"), &first);
  table.hashRemove(&first);
  EXPECT_EQ(table.hashFind("key"), &appended);
}

// Three keys of one bucket: removing the middle keeps the others in order,
// and removing it again changes nothing.
TEST(KHashTable, RemoveFromTheMiddleOfABucket) {
  std::vector<std::string> sameBucket;
  for (int i = 0; sameBucket.size() < 3; i++) {
    std::string key = "k" + std::to_string(i);
    if (KHashTable::hashCompute(key.c_str()) == 5) sameBucket.push_back(key);
  }
  Named a(sameBucket[0].c_str()), b(sameBucket[1].c_str()), c(sameBucket[2].c_str());
  KHashTable table;
  table.hashInsertAfter(&a);
  table.hashInsertAfter(&b);
  table.hashInsertAfter(&c);
  ASSERT_EQ(table._lpHashFirst[5], &a);

  for (int nTimes = 0; nTimes < 2; nTimes++) {
    table.hashRemove(&b);
    EXPECT_EQ(table._lpHashFirst[5], &a);
    EXPECT_EQ(a._lpHashNext, &c);
    EXPECT_EQ(c._lpHashNext, nullptr);
    EXPECT_EQ(b._lpHashNext, nullptr);
  }
  EXPECT_EQ(table.hashFind(b.szKey.c_str()), nullptr);
  EXPECT_EQ(table.hashFind(c.szKey.c_str()), &c);
}

TEST(KHashTable, KeysSpreadOverTheBuckets) {
  std::vector<Named *> objects;
  KHashTable table;
  for (int i = 0; i < 1024; i++) {
    objects.push_back(new Named(("sprite_" + std::to_string(i)).c_str()));
    table.hashInsert(objects.back());
  }
  int nLongest = 0, nUsed = 0;
  for (int b = 0; b < _KHASH_SIZE; b++) {
    int n = 0;
    for (KObjectHashable *p = table._lpHashFirst[b]; p; p = p->_lpHashNext) n++;
    nLongest = std::max(nLongest, n);
    nUsed += n > 0;
  }
  // Numbered names of one prefix still reach most buckets, none overloaded.
  EXPECT_GE(nUsed, 48);
  EXPECT_LE(nLongest, 64);  // 16 per bucket on average
  for (Named *p : objects) EXPECT_EQ(table.hashFind(p->szKey.c_str()), p);
  for (Named *p : objects) delete p;
}

struct Numbered : public KObjectHashableLong {
  explicit Numbered(uint32_t nKey) { setHashKey(nKey); }
};

TEST(KHashTableLong, BucketIsTheLowBitsAndTheWholeKeyMatches) {
  Numbered a(5), b(5 + 64), c(0xffffffc5u);  // all in bucket 5
  KHashTableLong table;
  table.hashInsert(&a);
  table.hashInsert(&b);
  table.hashInsert(&c);
  EXPECT_EQ(a._nHash, 5);
  EXPECT_EQ(c._nHash, 5);
  EXPECT_EQ(table.hashFind(5), &a);
  EXPECT_EQ(table.hashFind(69), &b);
  EXPECT_EQ(table.hashFind(0xffffffc5u), &c);
  EXPECT_EQ(table.hashFind(133), nullptr);
  table.hashRemove(&b);
  table.hashRemove(&b);
  EXPECT_EQ(table.hashFind(69), nullptr);
  EXPECT_EQ(table.hashFind(5), &a);
  EXPECT_EQ(table._lpHashFirst[5], &c);
  EXPECT_EQ(c._lpHashNext, &a);
}

// Every engine object is an identity that lists and tables hold by address.
static_assert(!std::is_copy_constructible<KObjectBase>::value && !std::is_copy_assignable<KObjectBase>::value,
              "engine objects cannot be copied");
static_assert(!std::is_copy_constructible<KList<Item>>::value && !std::is_copy_assignable<KHashTable>::value,
              "containers cannot be copied");

TEST(KHashTable, ClearForgetsEveryObjectAndDeletesNone) {
  Named a("a"), b("b");
  Numbered n(7);
  KHashTable table;
  KHashTableLong numbers;
  table.hashInsert(&a);
  table.hashInsert(&b);
  numbers.hashInsert(&n);
  table.clear();
  numbers.clear();
  EXPECT_EQ(table.hashFind("a"), nullptr);
  EXPECT_EQ(table.hashFindNoCase("B"), nullptr);
  EXPECT_EQ(numbers.hashFind(7), nullptr);
  table.hashInsert(&b);
  EXPECT_EQ(table.hashFind("b"), &b);
}

TEST(KObjects, ConstructedState) {
  Named named("x");
  Numbered numbered(1);
  KObjectHashableLong fresh;
  EXPECT_EQ(named._nHash, -1);
  EXPECT_EQ(named._lpHashNext, nullptr);
  EXPECT_EQ(named._lpNext, nullptr);
  EXPECT_EQ(named._lpPrev, nullptr);
  EXPECT_EQ(fresh._nHashKey, 0xffffffffu);
  EXPECT_EQ(fresh._nHash, -1);
}

TEST(KRectangle, StrictOverlap) {
  struct Case {
    KRectangle a, b;
    bool bIntersects;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false},  // shared edge x = 10
      {{0, 0, 10, 10}, {0, 10, 10, 20}, false},  // shared edge y = 10
      {{10, 0, 20, 10}, {0, 0, 10, 10}, false},
      {{0, 0, 10, 10}, {9.5f, 9.5f, 20, 20}, true},
      {{0, 0, 10, 10}, {0, 0, 10, 10}, true},    // itself
      {{0, 0, 10, 10}, {2, 2, 3, 3}, true},      // inside
      {{0, 0, 0, 10}, {0, 0, 0, 10}, false},     // zero width
      {{0, 0, 10, 10}, {-5, -5, 0, 0}, false},   // corner contact
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.a.intersects(c.b), c.bIntersects)
        << c.a.x1 << "," << c.a.y1 << "," << c.a.x2 << "," << c.a.y2 << " vs " << c.b.x1 << "," << c.b.y1;
  }
}

TEST(Strlcat, BoundedAppend) {
  struct Case {
    const char *lpszDst;
    const char *lpszSrc;
    size_t nSize;
    const char *lpszResult;
    size_t nReturned;
  };
  const Case cases[] = {
      {"abc", "defgh", 8, "abcdefg", 8},
      {"abc", "de", 8, "abcde", 5},
      {"abc", "defg", 8, "abcdefg", 7},
      {"", "hello", 3, "he", 5},
      {"abc", "", 8, "abc", 3},
      {"abcdefg", "x", 8, "abcdefg", 8},
      {"abc", "xyz", 1, "", 4},  // no terminator within size: untouched
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.lpszDst) + " + " + c.lpszSrc);
    char buffer[16];
    memset(buffer, '#', sizeof(buffer));
    strcpy(buffer, c.lpszDst);
    EXPECT_EQ(strlcat(buffer, c.lpszSrc, c.nSize), c.nReturned);
    EXPECT_STREQ(buffer, c.nSize > strlen(c.lpszDst) ? c.lpszResult : c.lpszDst);
    // Nothing is written at or past size bytes.
    for (size_t i = std::max(c.nSize, strlen(c.lpszDst) + 1); i < sizeof(buffer); i++) EXPECT_EQ(buffer[i], '#');
  }
}

TEST(KCopyText, CopiesAtMostWhatFitsAndTerminates) {
  struct Case {
    const char *lpszSrc;
    size_t nSize, nMax;
    const char *lpszResult;
    size_t nCopied;
  };
  const Case cases[] = {
      {"hello", 16, SIZE_MAX, "hello", 5},
      {"hello", 4, SIZE_MAX, "hel", 3},  // cut to size - 1
      {"hello", 6, SIZE_MAX, "hello", 5},
      {"hello", 16, 2, "he", 2},         // at most nMax bytes of the source
      {"hello", 3, 4, "he", 2},
      {"", 8, SIZE_MAX, "", 0},
      {"hello", 1, SIZE_MAX, "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.lpszSrc) + " into " + std::to_string(c.nSize));
    char buffer[16];
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(kCopyText(buffer, c.nSize, c.lpszSrc, c.nMax), c.nCopied);
    EXPECT_STREQ(buffer, c.lpszResult);
    for (size_t i = c.nSize; i < sizeof(buffer); i++) EXPECT_EQ(buffer[i], '#') << i;
  }
  char untouched = '#';
  EXPECT_EQ(kCopyText(&untouched, 0, "x"), 0u);
  EXPECT_EQ(untouched, '#');
  // Overlapping copies: a text moved to the front of its own buffer.
  char overlap[] = "..abcdef";
  kCopyText(overlap, sizeof(overlap), overlap + 2);
  EXPECT_STREQ(overlap, "abcdef");
}

TEST(KAsciiText, FoldsAsciiLettersOnly) {
  EXPECT_EQ(kAsciiLower('A'), 'a');
  EXPECT_EQ(kAsciiLower('Z'), 'z');
  EXPECT_EQ(kAsciiLower('@'), '@');
  EXPECT_EQ(kAsciiLower('['), '[');
  // Bytes of UTF-8 text never fold, whatever a locale would say about them.
  EXPECT_EQ(kAsciiLower('\xC9'), '\xC9');
  EXPECT_TRUE(kAsciiEqualNoCase("Data/Scene.INI", "data/scene.ini"));
  EXPECT_FALSE(kAsciiEqualNoCase("\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"));
  EXPECT_FALSE(kAsciiEqualNoCase("abc", "abcd"));
  EXPECT_TRUE(kAsciiEqualNoCaseN("abcX", "ABCy", 3));
  EXPECT_TRUE(kAsciiEqualNoCaseN("ab", "AB", 10));
  EXPECT_FALSE(kAsciiEqualNoCaseN("ab", "ABC", 10));
}

TEST(KGrowBuffer, CollectsPiecesWhole) {
  KGrowBuffer buffer = K_GROWBUFFER_EMPTY;
  std::string expected;
  for (int i = 0; i < 2000; i++) {
    std::string piece = std::to_string(i) + std::string((size_t)(i % 37), (char)('a' + i % 26));
    ASSERT_TRUE(buffer.append(piece.data(), piece.size()));
    expected += piece;
  }
  EXPECT_TRUE(buffer.append("", 0));
  ASSERT_EQ(buffer.nSize, expected.size());
  EXPECT_GE(buffer.nCapacity, buffer.nSize);
  EXPECT_EQ(std::string(buffer.lpData, buffer.nSize), expected);
  // A size that cannot be added fails and leaves the buffer as it was.
  EXPECT_FALSE(buffer.append("x", SIZE_MAX));
  EXPECT_EQ(buffer.nSize, expected.size());
  buffer.release();
  EXPECT_EQ(buffer.lpData, nullptr);
  EXPECT_EQ(buffer.nSize, 0u);
}

TEST(KNameIndex, FirstItemOfANameWinsAndLookupsSurviveGrowth) {
  KNameIndex exact(false), folded(true);
  std::vector<std::string> names;
  for (int i = 0; i < 5000; i++) names.push_back("data/scenes/Scene" + std::to_string(i) + ".ini");
  for (size_t i = 0; i < names.size(); i++) {
    EXPECT_EQ(exact.add(names[i].c_str(), &names[i]), &names[i]);
    folded.add(names[i].c_str(), &names[i]);
  }
  EXPECT_EQ(exact.getCount(), names.size());
  for (size_t i = 0; i < names.size(); i += 97) {
    EXPECT_EQ(exact.find(names[i].c_str()), &names[i]);
    std::string upper = names[i];
    for (char &c : upper) c = (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
    EXPECT_EQ(exact.find(upper.c_str()), nullptr);
    EXPECT_EQ(folded.find(upper.c_str()), &names[i]);
  }
  // A name added again keeps its first item.
  std::string again = names[10];
  int nOther = 0;
  EXPECT_EQ(exact.add(again.c_str(), &nOther), &names[10]);
  EXPECT_EQ(exact.find(again.c_str()), &names[10]);
  EXPECT_EQ(exact.find("data/scenes/Scene5000.ini"), nullptr);
  EXPECT_EQ(exact.find(""), nullptr);
  exact.clear();
  EXPECT_EQ(exact.find(names[0].c_str()), nullptr);
  EXPECT_EQ(exact.getCount(), 0u);
}

// Found as in KHashTableLong (the last inserted of a key first, the one before
// once it is removed) through every growth, with keys that would all share
// one of that table's buckets.
TEST(KIdIndex, NewestOfAKeyFirstThroughGrowth) {
  std::vector<Numbered *> objects;
  KIdIndex index;
  Numbered older(0x40000u), newer(0x40000u);
  index.hashInsert(&older);
  index.hashInsert(&newer);
  for (uint32_t i = 0; i < 20000; i++) {
    objects.push_back(new Numbered(i * 64));
    index.hashInsert(objects.back());
  }
  EXPECT_EQ(index.getCount(), 20002u);
  for (uint32_t i = 0; i < 20000; i++) {
    if (i * 64 != 0x40000u) {
      ASSERT_EQ(index.hashFind(i * 64), objects[i]) << i;
    }
  }
  // 0x40000 is 4096 * 64: that object came last.
  EXPECT_EQ(index.hashFind(0x40000u), objects[4096]);
  index.hashRemove(objects[4096]);
  EXPECT_EQ(index.hashFind(0x40000u), &newer);
  index.hashRemove(&newer);
  index.hashRemove(&newer);
  EXPECT_EQ(index.hashFind(0x40000u), &older);
  EXPECT_EQ(index.hashFind(65), nullptr);
  EXPECT_EQ(index.getCount(), 20000u);
  Numbered outside(7);
  index.hashRemove(&outside);
  EXPECT_EQ(index.getCount(), 20000u);
  index.clear();
  EXPECT_EQ(index.hashFind(64), nullptr);
  index.hashInsert(objects[1]);
  EXPECT_EQ(index.hashFind(64), objects[1]);
  for (Numbered *p : objects) delete p;
}

}  // namespace

// Counts and sizes from files and scripts: products and sums in this
// program's size_t, negative operands refused, and a count checked against
// the bytes left refused alike on 32 and 64 bits.
TEST(KSizeCheck, ProductsAndSumsFitTheProgramsWord) {
  size_t n = 7;
  EXPECT_TRUE(kSizeProduct(3, 8, &n));
  EXPECT_EQ(n, 24u);
  EXPECT_TRUE(kSizeProduct(SIZE_MAX / 8, 8, &n));
  EXPECT_FALSE(kSizeProduct(SIZE_MAX / 8 + 1, 8, &n));
#if SIZE_MAX < UINT64_MAX
  EXPECT_FALSE(kSizeProduct((uint64_t)SIZE_MAX + 1, 1, &n));  // a 64-bit count past a 32-bit word
#endif
  EXPECT_FALSE(kSizeProduct(-1, 8, &n));
  EXPECT_FALSE(kSizeProduct(-2, -4, &n));  // a positive product of negative operands
  EXPECT_FALSE(kSizeProduct(INT32_MIN, 1, &n));
  EXPECT_EQ(n, SIZE_MAX / 8 * 8) << "left alone when refused";

  EXPECT_TRUE(kSizeSum(SIZE_MAX - 1, 1, &n));
  EXPECT_EQ(n, SIZE_MAX);
  EXPECT_FALSE(kSizeSum(SIZE_MAX, 1, &n));
  EXPECT_FALSE(kSizeSum(10, -3, &n));

  struct {
    int64_t nCount;
    size_t nSize, nRoom;
    bool bFits;
  } counts[] = {
      {0, 8, 0, true},          {1, 8, 8, true},       {2, 8, 8, false},     {-1, 8, 1000, false},
      {0x20000001, 8, 8, false},  // 8 x count wraps 32 bits to 8
      {0x7fffffff, 4, 64, false}, {(int64_t)1 << 40, 1, 100, false},
  };
  for (const auto &c : counts)
    EXPECT_EQ(kCountFits(c.nCount, c.nSize, c.nRoom), c.bFits) << c.nCount << " x " << c.nSize;

  EXPECT_TRUE(kSpanFits(4, 4, 8));
  EXPECT_FALSE(kSpanFits(5, 4, 8));
  EXPECT_FALSE(kSpanFits(SIZE_MAX, 2, SIZE_MAX));
  EXPECT_FALSE(kSpanFits(2, -1, 8));
}
