// Sprite lookup, deletion, copies and editing on the started player with
// scenes read from files.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "player/CScene.h"
#include "player/CSceneState.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CEmitter.h"
#include "player/sprites/CSprite.h"
#include "player/sprites/CUIEmitter.h"
#include "tests/player/sprite_action_support.h"
#include "ui/KUIElement.h"
#include "ui/KUIImage.h"
#include "ui/KUIRichText.h"

namespace {

using Copies = SpriteActionsTest;

// Section identifiers and brush numbers in these texts are read as hexadecimal: "11" becomes 0x11.
// The two keys stand at (100, 100) and (200, 150), the second at time 100. Later tests compute
// offsets from these numbers and pass 150 or 200 to be sure of crossing the second key, so a
// change here moves their expected values.
const char kTwoKeys[] = "brush=10\nkeys=2\nkey1anchorx=100\nkey1anchory=100\nkey2time=100\nkey2anchorx=200\nkey2anchory=150\n";

// The extra lines go last, so each must end with its own line break or the section that follows
// would run into it. With noautoplaykeys=1 the keys stay still until a test plays them.
std::string kept(const char *lpszExtra = "") { return std::string(kTwoKeys) + "noautoplaykeys=1\n" + lpszExtra; }

// Walks the scene's one flat list, in which children and copies stand beside top sprites, so
// nested copies are counted without descending into the tree.
int32_t countKind(CScene *lpScene, int32_t nKind) {
  int32_t n = 0;
  for (CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite))
    n += lpSprite->nKind == nKind;
  return n;
}

// The tree is 10 with children 11 and 12, and 13 below 11. Both 12 and 13 are named x, so the
// search order alone decides which one is found. A section without a name is found as "s" followed
// by its identifier.
TEST_F(Copies, NamesAreFoundExactlyAndChildrenDepthFirst) {
  CScene *lpScene = show("copies",
                         spriteSection(1, "10", "brush=10\n") + spriteSection(2, "11", "brush=10\nparent=10\n") +
                             spriteSection(3, "12", "brush=10\nparent=10\nname=x\n") +
                             spriteSection(4, "13", "brush=10\nparent=11\nname=x\n"),
                         kPlainBrush);
  CSprite *lpTop = sprite(lpScene, "s10");
  ASSERT_TRUE(lpTop);
  // Upper and lower case differ in a name, and a null scene gives null rather than a crash.
  EXPECT_EQ(CScene::findSpriteByName(lpScene, "S10"), nullptr);
  EXPECT_EQ(CScene::findSpriteByName(nullptr, "s10"), nullptr);
  // The decimal 11 is formatted into the name "s11", which belongs to the sprite whose identifier
  // is 0x11, that is 17.
  EXPECT_EQ(CScene::findSpriteByNameFormat(lpScene, "s%d", 11), lpScene->findSpriteById(0x11));
  // The grandchild comes before the second child; the sprite itself is not compared.
  EXPECT_EQ(CSprite::findChildByName(lpTop, "x"), lpScene->findSpriteById(0x13));
  EXPECT_EQ(CSprite::findChildByName(lpTop, "s10"), nullptr);
  EXPECT_EQ(CSprite::findChildByName(nullptr, "x"), nullptr);
  // A copy follows its source: the name finds the source.
  CSprite *lpSource = sprite(lpScene, "s11");
  CSprite *lpCopy = player->copySpriteWithNewId(lpSource, nullptr, true, nullptr, 0, nullptr);
  ASSERT_NE(lpCopy, nullptr);
  EXPECT_EQ(KList<CSprite>::next(lpSource), lpCopy);
  EXPECT_EQ(CScene::findSpriteByName(lpScene, "s11"), lpSource);

  // The array only grows: asking for 2 after 3 leaves 3 entries and keeps the (5, 6) stored in
  // entry 2. Entry 1 was not set and reads as zero.
  CSprite::growAnchorOffsets(lpTop, 3);
  lpTop->setAnchorOffset(2, 5, 6);
  CSprite::growAnchorOffsets(lpTop, 2);
  EXPECT_EQ(lpTop->lpState->nAnchorOffsets, 3);
  float fX, fY;
  lpTop->getAnchorOffset(2, fX, fY);
  EXPECT_EQ(fX, 5);
  lpTop->getAnchorOffset(1, fX, fY);
  EXPECT_EQ(fY, 0);
  // A null source still gives an allocated, empty string, which the caller must release with free.
  char *lpszEmpty = dupString(nullptr);
  EXPECT_STREQ(lpszEmpty, "");
  free(lpszEmpty);
}

// Copies made one below the other, as a script can: the copy past the depth
// limit is refused with a log line, and so is a move below the deepest one.
// Deleting the outermost copy takes the whole chain, without a call per level.
TEST_F(Copies, CopiesNestNoDeeperThanTheLimit) {
  CScene *lpScene = show("copies", spriteSection(1, "1", kept()) + spriteSection(2, "2", kept()), kPlainBrush);
  CSprite *lpSource = sprite(lpScene, "s1");
  ASSERT_NE(lpSource, nullptr);
  log->take();
  CSprite *lpParent = nullptr, *lpOuter = nullptr;
  // The bound is inclusive, so CSPRITE_MAXDEPTH + 1 copies are made. The first has no parent and
  // stands at level 0, the last at level CSPRITE_MAXDEPTH, each being the parent of the next.
  for (int32_t nLevel = 0; nLevel <= CSPRITE_MAXDEPTH; nLevel++) {
    CSprite *lpCopy = player->copySpriteWithNewId(lpSource, lpParent, true, nullptr, 0, nullptr);
    ASSERT_NE(lpCopy, nullptr) << nLevel;
    lpParent = lpCopy;
    if (!lpOuter) lpOuter = lpCopy;
  }
  // The level a child of the deepest copy would have, one past the limit, which is why the next
  // copy is refused.
  EXPECT_EQ(CSprite::levelBelow(lpParent), CSPRITE_MAXDEPTH + 1);
  EXPECT_EQ(player->copySpriteWithNewId(lpSource, lpParent, true, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(log->count("levels of sprites"), 1);
  EXPECT_EQ(countKind(lpScene, CSPRITE_KIND_KEPT), CSPRITE_MAXDEPTH + 1);

  CSprite *lpMoved = sprite(lpScene, "s2");
  // The new parent is given by identifier. A refused move leaves the sprite where it was, here
  // without a parent, and logs the same line as a refused copy.
  lpMoved->reparent(lpParent->nId);
  EXPECT_EQ(lpMoved->lpParent, nullptr);
  EXPECT_EQ(log->count("levels of sprites"), 2);
  // One level higher there is still room, so s2 becomes a sibling of the deepest copy.
  lpMoved->reparent(lpParent->lpParent->nId);
  EXPECT_EQ(lpMoved->lpParent, lpParent->lpParent);

  // The scene-file sprite s2 now sits inside the chain, so the count below looks at kept copies
  // alone. A copy that holds such a sprite can stay listed as transient, as lpHolder does in the
  // test of deletions.
  player->deleteSprite(lpOuter);
  EXPECT_EQ(countKind(lpScene, CSPRITE_KIND_KEPT), 0);
}

// Copies count against the sprites a scene holds, as its file's do: at the
// limit a copy is refused with one line and the game goes on; a copied tree
// takes what room is left, its top first; a deletion makes room again.
TEST_F(Copies, CopiesStopWhereTheSceneHoldsNoMoreSprites) {
  // Sprites 1 and 2 form a tree of two, while 3 stands alone. The loop fills the scene from the
  // single one, so that each step adds exactly one sprite.
  CScene *lpScene = show("crowded",
                         spriteSection(1, "1", kept()) + spriteSection(2, "2", kept("parent=1\n")) +
                             spriteSection(3, "3", kept()),
                         kPlainBrush);
  CSprite *lpTree = sprite(lpScene, "s1"), *lpSingle = sprite(lpScene, "s3");
  ASSERT_TRUE(lpTree && lpSingle);
  // As the action log's replay makes them: no record each.
  for (uint32_t nId = 0x1000; lpScene->sprites.getCount() < CSCENE_MAXSPRITES - 1; nId++)
    ASSERT_NE(player->copySprite(lpSingle, nullptr, true, nId, nullptr, 0, nullptr), nullptr) << nId;
  // Empties the log, so that the counts below start from here.
  log->take();
  const std::string refused = "cannot be copied in scene crowded: more than " + std::to_string(CSCENE_MAXSPRITES) +
                              " sprites";

  // One place is left for a tree of two. The top takes it, and the child is refused, which is why
  // the log line names source 2 and not 1.
  CSprite *lpTop = player->copySpriteWithNewId(lpTree, nullptr, true, nullptr, 0, nullptr);
  ASSERT_NE(lpTop, nullptr);
  EXPECT_EQ(lpTop->lpFirstChild, nullptr);
  EXPECT_EQ(lpScene->sprites.getCount(), CSCENE_MAXSPRITES);
  EXPECT_EQ(lines("Game: sprite"), std::vector<std::string>{"Game: sprite 00000002 " + refused});

  // Both ways of copying meet the same limit, and each refusal writes its own line for source 3.
  EXPECT_EQ(player->copySpriteWithNewId(lpSingle, nullptr, false, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(player->copyAt(lpSingle, false, true, nullptr, 10, 10), nullptr);
  EXPECT_EQ(log->count("Game: sprite 00000003 " + refused), 2);
  EXPECT_EQ(lpScene->sprites.getCount(), CSCENE_MAXSPRITES);
  player->renderFrame();

  // The place is free as soon as the copy is deleted: it has left the scene's list although
  // freeLeftSprites has not been called.
  player->deleteSprite(lpTop);
  EXPECT_NE(player->copySpriteWithNewId(lpSingle, nullptr, true, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(lpScene->sprites.getCount(), CSCENE_MAXSPRITES);
  // One line for source 2 and two for source 3. The copy that succeeded after the deletion added
  // none.
  EXPECT_EQ(log->count(refused), 3);
}

// Copies and taken keys count against the keys a scene holds: past the
// limit a copy or a take is refused with one line and changes nothing.
TEST_F(Copies, CopiesAndTakenKeysStopWhereTheSceneHoldsNoMoreKeys) {
  // The sprite has as many keys as one sprite may hold, so few copies are needed to reach the
  // scene's limit.
  const std::string manyKeys = "brush=10\nnoautoplaykeys=1\nkeys=" + std::to_string(CSPRITE_MAXKEYS) + "\n";
  CScene *lpScene = show("keyed", spriteSection(1, "1", manyKeys) + spriteSection(2, "2", kept()), kPlainBrush);
  CSprite *lpMany = sprite(lpScene, "s1"), *lpFew = sprite(lpScene, "s2");
  ASSERT_TRUE(lpMany && lpFew);
  // The scene already holds CSPRITE_MAXKEYS + 2 keys, from s1 and s2. The division rounds down to
  // the whole copies that still fit. With limits of 1000 and 100, for example, (1000 - 100 - 2) /
  // 100 gives 8 copies and leaves 98 keys, so a ninth fails but a copy with two keys passes. The
  // remainder must be at least 2 for the copy of s2 below.
  const int32_t nRoom = (CSCENE_MAXKEYS - CSPRITE_MAXKEYS - 2) / CSPRITE_MAXKEYS;
  for (int32_t n = 0; n < nRoom; n++)
    ASSERT_NE(player->copySpriteWithNewId(lpMany, nullptr, true, nullptr, 0, nullptr), nullptr) << n;
  log->take();
  EXPECT_EQ(player->copySpriteWithNewId(lpMany, nullptr, true, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(lines("Game: sprite"), std::vector<std::string>{"Game: sprite 00000001 cannot be copied in scene keyed: "
                                                             "more than " + std::to_string(CSCENE_MAXKEYS) + " keys"});
  // The refusal depends on the number of keys asked for, so a smaller copy still goes through
  // after a larger one has failed.
  CSprite *lpSmall = player->copySpriteWithNewId(lpFew, nullptr, true, nullptr, 0, nullptr);
  ASSERT_NE(lpSmall, nullptr);

  // The check comes before any change: the refused sprite still has its own two keys and can be
  // drawn in the next frame.
  player->takeKeysFrom(lpSmall, lpMany);
  EXPECT_EQ(lpSmall->nKeys, 2);
  EXPECT_EQ(log->count("cannot take " + std::to_string(CSPRITE_MAXKEYS) + " keys in scene keyed: more than " +
                       std::to_string(CSCENE_MAXKEYS) + " keys"),
            1);
  player->renderFrame();
  player->takeKeysFrom(lpMany, lpSmall);  // fewer keys: always room
  EXPECT_EQ(lpMany->nKeys, 2);
}

// Builds a chain of copies, s1 above s2 above s3, and checks that deletion works from the bottom
// up. It also shows the two cases in which deleteSprite does not remove its sprite: a sprite of
// the scene file, and a copy with a scene-file sprite below it.
TEST_F(Copies, DeletingACopyTakesItsCopiesFirstAndLeavesSceneSprites) {
  CScene *lpScene = show("copies",
                         spriteSection(1, "1", kept()) + spriteSection(2, "2", kept()) + spriteSection(3, "3", kept()) +
                             spriteSection(4, "4", kept()),
                         kPlainBrush);
  CSprite *lpA = player->copySpriteWithNewId(sprite(lpScene, "s1"), nullptr, true, nullptr, 0, nullptr);
  ASSERT_NE(lpA, nullptr);
  CSprite *lpB = player->copySpriteWithNewId(sprite(lpScene, "s2"), lpA, true, nullptr, 0, nullptr);
  // The grandchild is listed after the child, each after its source.
  CSprite *lpC = player->copySpriteWithNewId(sprite(lpScene, "s3"), lpB, true, nullptr, 0, nullptr);
  ASSERT_TRUE(lpB && lpC);
  EXPECT_EQ(lpC->lpParent, lpB);
  // Each kept copy leaves one record in the scene state. Deleting the copies must take these
  // records away again, or they would name sprites that no longer exist.
  EXPECT_EQ(records(lpScene).size(), 3u);
  player->deleteSprite(sprite(lpScene, "s1"));  // of the scene file: stays
  EXPECT_EQ(countKind(lpScene, CSPRITE_KIND_DEFINITION), 4);
  log->take();
  player->deleteSprite(lpA);
  EXPECT_EQ(countKind(lpScene, CSPRITE_KIND_KEPT), 0);
  EXPECT_EQ(countKind(lpScene, CSPRITE_KIND_TRANSIENT), 0);
  // Copies without a name of their own carry the name of their source, so these lines show the
  // order: grandchild, child, then the copy asked for.
  EXPECT_EQ(lines("Game: s"), std::vector<std::string>({"Game: s3: delete", "Game: s2: delete", "Game: s1: delete"}));
  EXPECT_TRUE(records(lpScene).empty());

  // A scene-file sprite placed below a copy holds it.
  CSprite *lpHolder = player->copySpriteWithNewId(sprite(lpScene, "s1"), nullptr, true, nullptr, 0, nullptr);
  ASSERT_NE(lpHolder, nullptr);
  uint32_t nHolder = lpHolder->nId;
  // The sprite s4 comes from the scene file and may not vanish with a copy.
  sprite(lpScene, "s4")->reparent(nHolder);
  player->deleteSprite(lpHolder);
  EXPECT_EQ(lpScene->findSpriteById(nHolder), lpHolder);
  // The holder stays in the scene, but its kind falls from kept to transient.
  EXPECT_EQ(lpHolder->nKind, CSPRITE_KIND_TRANSIENT);
}

// A burst of one particle that never ages, added to the copy's emitter.
void addLastingBurst(CSprite *lpCopy) {
  CUIEmitter *lpEmitter = CUIEmitter::fromElement(lpCopy->lpImage);
  // A failed assertion returns from this helper only, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop their test as well.
  ASSERT_NE(lpEmitter, nullptr);
  CEmitterSettings settings;
  // Clearing the settings as raw bytes holds only while the structure has plain members. The blend
  // values are then set to 1.
  memset(&settings, 0, sizeof(settings));
  for (float &f : settings.fBlend) f = 1;
  CEmitter *lpBurst = new CEmitter(1, nullptr, 0, 0, 8, 8, K_ALPHAOP_SRCALPHA, K_ALPHAOP_ONE, settings, 0, 0);
  lpBurst->spawnInRectangle(1, 0, 0, 0, 0);
  // The element owns the burst from here on: clearing its emitters or deleting the sprite frees
  // it, so nothing is deleted here.
  lpEmitter->addEmitter(lpBurst);
}

// A brush with particles gives the sprite an emitter as its image. The count of live emitters,
// compared with the value taken before the copies, shows whether the bursts were freed along with
// them.
TEST_F(Copies, AFinishedCopyWaitsForItsParticlesButADeletionOrItsScenesLeavingDoesNot) {
  CScene *lpScene = show("sparks", spriteSection(1, "1", "brush=20\nkeys=2\nkey2time=100\nnoautoplaykeys=1\n"),
                         "[brush2]\nid=20\nparticles=5\ntexsrcx2=8\ntexsrcy2=8\n");
  CSprite *lpSource = sprite(lpScene, "s1");
  ASSERT_NE(CUIEmitter::fromElement(lpSource->lpImage), nullptr);
  const int32_t nLiveBefore = CEmitter::getLiveCount();

  // Its keys done, a copy that deletes itself stays while its bursts fly.
  CSprite *lpCopy = player->copySpriteWithNewId(lpSource, nullptr, false, nullptr, 0, nullptr);
  ASSERT_NE(lpCopy, nullptr);
  ASSERT_EQ(lpCopy->nKind, CSPRITE_KIND_TRANSIENT);
  // The identifier is saved because the pointer may not be followed once the copy is gone. Looking
  // up the identifier is the way to ask whether it still exists.
  uint32_t nId = lpCopy->nId;
  ASSERT_NO_FATAL_FAILURE(addLastingBurst(lpCopy));
  lpCopy->lpState->nPlayMode = 2;
  // True says that the sprite outlived the update. The same call returns false below, once the
  // bursts are cleared and the copy has deleted itself, and a caller must then drop its pointer.
  EXPECT_TRUE(player->updateSprite(lpCopy, 0, true, false));
  EXPECT_EQ(lpScene->findSpriteById(nId), lpCopy);
  CUIEmitter::fromElement(lpCopy->lpImage)->clearEmitters();
  EXPECT_FALSE(player->updateSprite(lpCopy, 0, true, false));
  EXPECT_EQ(lpScene->findSpriteById(nId), nullptr);

  // Deleted, or carried out of its scene's container as the scene leaves, it
  // goes at once and its bursts with it.
  for (bool bSceneLeaves : {false, true}) {
    // The deletion has to be the first pass, since the second one takes the scene off the player.
    SCOPED_TRACE(bSceneLeaves ? "the scene leaves" : "deleted");
    lpCopy = player->copySpriteWithNewId(lpSource, nullptr, true, nullptr, 0, nullptr);
    ASSERT_NE(lpCopy, nullptr);
    nId = lpCopy->nId;
    ASSERT_NO_FATAL_FAILURE(addLastingBurst(lpCopy));
    EXPECT_EQ(CEmitter::getLiveCount(), nLiveBefore + 1);
    if (bSceneLeaves) {
      // With its element moved to the cursor's layer, the copy no longer lies below the scene's
      // container, so a walk of that container alone would miss it when the scene leaves.
      lpCopy->lpContainer->setParentElement(player->layers().cursorContainer());
      player->onFlagsGoing(lpScene);
      player->removeScene(lpScene);
    } else {
      player->deleteSprite(lpCopy);
    }
    EXPECT_EQ(lpScene->findSpriteById(nId), nullptr);
    EXPECT_EQ(CEmitter::getLiveCount(), nLiveBefore);
  }
}

// The drop calls a script that deletes the very sprite it runs for. The sprite's memory has to
// outlast the call, so the deletion is split: out of the scene at once, freed later by
// freeLeftSprites.
TEST_F(Copies, ADeleteDuringADropHidesTheCopyAndFreesItWhenTheDropEnds) {
  CScene *lpScene = show("copies", spriteSection(1, "1", kept()), kPlainBrush,
                         "function onDropSource(n) deleteCaller() record('after delete') end\n");
  CSprite *lpCopy = player->copySpriteWithNewId(sprite(lpScene, "s1"), nullptr, true, nullptr, 0, nullptr);
  ASSERT_NE(lpCopy, nullptr);
  uint32_t nId = lpCopy->nId;
  player->dragSprite(lpCopy, "piece");
  ASSERT_TRUE(lpCopy->lpState->bDragged);
  log->take();
  EXPECT_TRUE(player->releaseDraggedSprites(true, false, lpCopy));
  // The script ran on past deleteCaller, so the caller's disappearance did not cut it short.
  EXPECT_EQ(g_recorded, std::vector<std::string>({"after delete"}));
  // Lookups no longer find the copy, while it still waits in the list of sprites to be freed.
  EXPECT_EQ(lpScene->findSpriteById(nId), nullptr);
  EXPECT_EQ(player->deferredDeletes().leftSpriteCount(), 1);
  EXPECT_EQ(lines("Game: s1:"), std::vector<std::string>({"Game: s1: delete"}));
  // This is the point at which waiting sprites are freed. The second log line appears only for a
  // deletion that a drop had put off.
  player->freeLeftSprites();
  EXPECT_EQ(player->deferredDeletes().leftSpriteCount(), 0);
  EXPECT_EQ(lines("Game: s1:"), std::vector<std::string>({"Game: s1: delete", "Game: s1: deferred delete"}));

  // Deleted outside a drop: its elements at once, out of the scene, freed at
  // the free point, with no drop to have put it off.
  log->take();
  lpCopy = player->copySpriteWithNewId(sprite(lpScene, "s1"), nullptr, true, nullptr, 0, nullptr);
  ASSERT_NE(lpCopy, nullptr);
  ASSERT_NE(lpCopy->lpContainer, nullptr);
  player->deleteSprite(lpCopy);
  // The pointer may still be read here because the sprite is not freed before the next
  // freeLeftSprites. Its elements are already gone.
  EXPECT_EQ(lpCopy->lpContainer, nullptr);
  EXPECT_EQ(player->deferredDeletes().firstLeftSprite(), lpCopy);
  player->freeLeftSprites();
  EXPECT_EQ(player->deferredDeletes().leftSpriteCount(), 0);
  // Nor a copy that ends with its keys.
  lpCopy = player->copySpriteWithNewId(sprite(lpScene, "s1"), nullptr, false, nullptr, 0, nullptr);
  ASSERT_NE(lpCopy, nullptr);
  nId = lpCopy->nId;
  player->playKeyRange(lpCopy, 0, -1, 0);
  // The last key is at time 100, so a tick of 200 runs past the end, and a copy that is not kept
  // then deletes itself.
  player->tick(200);
  player->freeLeftSprites();
  EXPECT_EQ(lpScene->findSpriteById(nId), nullptr);
  // One line for each of the two copies since the log was emptied, and no deferred line, as no
  // drop was under way.
  EXPECT_EQ(lines("Game: s1:"), std::vector<std::string>({"Game: s1: delete", "Game: s1: delete"}));
}

// A deleted copy waits to be freed with its scene and state still named:
// whoever still holds it cannot copy it, nor place a copy below it.
TEST_F(Copies, ARetiredSpriteIsNeitherCopiedNorGivenCopies) {
  CScene *lpScene = show("copies", spriteSection(1, "1", kept()), kPlainBrush);
  CSprite *lpSource = sprite(lpScene, "s1");
  CSprite *lpCopy = player->copySpriteWithNewId(lpSource, nullptr, true, nullptr, 0, nullptr);
  ASSERT_NE(lpCopy, nullptr);
  player->deleteSprite(lpCopy);
  // This mark sets the waiting sprite apart, since its scene and state pointers still look like
  // those of a live one.
  ASSERT_TRUE(lpCopy->bLeaving);
  ASSERT_EQ(player->deferredDeletes().firstLeftSprite(), lpCopy);
  // Records and sprite count are noted first, so that a refusal which left half a copy behind
  // would show.
  const std::vector<std::string> before = records(lpScene);
  const int32_t nSprites = lpScene->sprites.getCount();
  // The retired sprite is tried as source, as parent, with an identifier given by the caller, at a
  // point and at another sprite. Each way of copying has to refuse it.
  EXPECT_EQ(player->copySpriteWithNewId(lpCopy, nullptr, true, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(player->copySpriteWithNewId(lpSource, lpCopy, true, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(player->copySprite(lpCopy, nullptr, true, 0x1234, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(player->copyAt(lpCopy, false, true, nullptr, 10, 10), nullptr);
  EXPECT_EQ(player->copyAtSprite(lpCopy, lpSource, 0), nullptr);
  EXPECT_EQ(lpScene->sprites.getCount(), nSprites);
  EXPECT_EQ(records(lpScene), before);
  player->freeLeftSprites();
  // The scene's list is whole: every sprite is reached once, the source last.
  EXPECT_EQ(lpScene->sprites.getTail(), lpSource);
  // The source itself is unharmed by the refusals and can still be copied.
  EXPECT_NE(player->copySpriteWithNewId(lpSource, nullptr, true, nullptr, 0, nullptr), nullptr);
}

// A copy's elements carry the global and scene scripts alone, also once its
// scene is loaded again: the scripts its source names are not made for it,
// which its deletion would leave behind.
TEST_F(Copies, ACopyTakesNoScriptsOfItsOwnWhenItsSceneLoadsAgain) {
  // The script has to exist before the scene is shown, because the source's scripts are made while
  // the scene loads.
  writeGameFile("data/scripts/probe.lua", "function probe() record('probe') end\n");
  CScene *lpScene = show("copies", spriteSection(1, "1", kept("script1=probe.lua\n")), kPlainBrush);
  CSprite *lpSource = sprite(lpScene, "s1");
  ASSERT_NE(lpSource->lpSpriteScripts[0], nullptr);
  CSprite *lpCopy = player->copySpriteWithNewId(lpSource, nullptr, true, nullptr, 0, nullptr);
  ASSERT_NE(lpCopy, nullptr);
  const uint32_t nId = lpCopy->nId;
  EXPECT_EQ(lpCopy->lpSpriteScripts[0], nullptr);
  // The scene is taken off, released and loaded again. The same scene object comes back and the
  // kept copy is still in its list, so the load passes over the copy as well as the scene-file
  // sprites.
  player->removeScene(lpScene);
  player->releaseScene(lpScene);
  ASSERT_EQ(player->requestScene("copies"), lpScene);
  player->finishSceneLoad(lpScene);
  ASSERT_EQ(lpScene->findSpriteById(nId), lpCopy);
  // After the second load the source has its script again and the copy still has none, which tells
  // the two kinds apart.
  EXPECT_NE(lpSource->lpSpriteScripts[0], nullptr);
  EXPECT_EQ(lpCopy->lpSpriteScripts[0], nullptr);
  player->insertScene(lpScene, 1, true);
  player->deleteSprite(lpScene->findSpriteById(nId));
  player->freeLeftSprites();
  EXPECT_EQ(lpScene->findSpriteById(nId), nullptr);
}

// A copy belongs to the list of the scene it was made in, but its element can be hung into another
// scene. When that other scene leaves, the element goes with it, so the copy has to be deleted
// from its home scene too.
TEST_F(Copies, ALeavingSceneDeletesTheCopiesOfOthersItsContainerHolds) {
  CScene *lpHome = show("home", spriteSection(1, "1", kept()), kPlainBrush, "", 1);
  CScene *lpAway = show("away", spriteSection(1, "5", kept()), kPlainBrush, "", 2);
  CSprite *lpCopy = player->copySpriteWithNewId(sprite(lpHome, "s1"), nullptr, true, nullptr, 0, nullptr);
  ASSERT_NE(lpCopy, nullptr);
  uint32_t nId = lpCopy->nId;
  // Below another element of the away scene: the walk goes depth first.
  KUIElement *lpHolder = new KUIElement(lpAway->lpContainer);
  lpCopy->lpContainer->setParentElement(lpHolder);
  player->removeScene(lpAway);
  // The copy is gone from the home scene although it was the away scene that left. Its source,
  // whose element stayed at home, is untouched.
  EXPECT_EQ(lpHome->findSpriteById(nId), nullptr);
  EXPECT_EQ(lines("Game: s1: delete").size(), 1u);
  EXPECT_NE(sprite(lpHome, "s1")->lpContainer, nullptr);
}

// Action type 25 on the second key resets the scene in the middle of its own update. The loop over
// the sprites must not go on to a neighbour that the reset has freed, and a sprite must not go on
// with a state that was replaced beneath it.
TEST_F(Copies, AResetFromACopysKeyFreesTheCopiesTheSceneUpdateStillHasToVisit) {
  CScene *lpScene = show("copies",
                         spriteSection(1, "1", kTwoKeys) +
                             spriteSection(2, "2", std::string(kTwoKeys) + "key2actiontype=25\n") +
                             spriteSection(3, "3", std::string(kTwoKeys) + "key2actiontype=25\nnoautoplaykeys=1\n"),
                         kPlainBrush);
  CSprite *lpSource = sprite(lpScene, "s2");
  ASSERT_TRUE(lpSource);
  lpSource->lpState->nPlayMode = 0;  // only the copies move
  ASSERT_TRUE(player->copySpriteWithNewId(lpSource, nullptr, false, nullptr, 0, nullptr));
  ASSERT_TRUE(player->copySpriteWithNewId(lpSource, nullptr, false, nullptr, 0, nullptr));
  ASSERT_EQ(countKind(lpScene, CSPRITE_KIND_TRANSIENT), 2);
  log->take();
  // The first copy's key resets the scene, which frees the second, next in line.
  player->updateScene(lpScene, 150);
  EXPECT_EQ(countKind(lpScene, CSPRITE_KIND_TRANSIENT), 0);
  // A single line proves that the second copy never reached its key.
  EXPECT_EQ(lines("Game: reset scene"), std::vector<std::string>({"Game: reset scene copies"}));

  // A scene-file sprite's update ends with its new state.
  CSprite *lpFileSprite = sprite(lpScene, "s3");
  // Sets the sprite by hand to play from its first key at time zero, so the update of 150 crosses
  // the second key.
  lpFileSprite->lpState->nPlayMode = 1;
  lpFileSprite->lpState->fClock = 0;
  lpFileSprite->lpState->nCurrentKey = 0;
  // The new state may be made where the old one stood: its serial tells.
  uint32_t nOldSerial = lpFileSprite->lpState->nSerial;
  // The result is true because the sprite itself survives a reset. Only its state is new, so a
  // state pointer read before the call must be read again.
  EXPECT_TRUE(player->updateSprite(lpFileSprite, 150, true, false));
  EXPECT_EQ(sprite(lpScene, "s3"), lpFileSprite);
  ASSERT_NE(lpFileSprite->lpState, nullptr);
  EXPECT_NE(lpFileSprite->lpState->nSerial, nOldSerial);
}

// Sprite 1 has children 2 and 3, sprite 6 names itself as parent, and 7 and 8 name each other. The
// first tree shows what a copy passes on and records, the others that copying ends on a circle.
TEST_F(Copies, CopiesTakeFreshIdentifiersRecordsAndTheSceneFileChildren) {
  CScene *lpScene = show("copies",
                         spriteSection(1, "1", kept()) + spriteSection(2, "2", kept("parent=1\n")) +
                             spriteSection(3, "3", kept("parent=1\n")) + spriteSection(4, "6", kept("parent=6\n")) +
                             spriteSection(5, "7", kept("parent=8\n")) + spriteSection(6, "8", kept("parent=7\n")),
                         kPlainBrush);
  CSprite *lpSource = sprite(lpScene, "s1");
  ASSERT_TRUE(lpSource);
  CSprite *lpCopy = player->copySpriteWithNewId(lpSource, nullptr, true, "named", 7, "handler");
  ASSERT_NE(lpCopy, nullptr);
  EXPECT_STREQ(lpCopy->szName, "named");
  EXPECT_STREQ(lpCopy->szDisplayHandler, "handler");
  EXPECT_EQ(lpCopy->nKind, CSPRITE_KIND_KEPT);
  ASSERT_NE(lpCopy->lpFirstChild, nullptr);
  // The given name is for the top copy only. The children keep their names and their order, but
  // their parent identifier is that of the new copy and not 1.
  EXPECT_STREQ(lpCopy->lpFirstChild->szName, "s2");
  EXPECT_STREQ(lpCopy->lpFinalChild->szName, "s3");
  EXPECT_EQ(lpCopy->lpFirstChild->nParentId, lpCopy->nId);
  // Three sprites, three records, three identifiers of their own.
  CSceneState *lpState = lpScene->lpSceneState;
  // The top copy is recorded before its children, so a record that names a parent follows the
  // record which made that parent.
  ASSERT_EQ(lpState->nActions, 3);
  std::set<uint32_t> ids;
  for (int32_t i = 0; i < 3; i++) {
    uint32_t nId = (uint32_t)lpState->lpActions[i].nSpriteId;
    EXPECT_EQ(lpState->lpActions[i].nKind, 1);
    // Zero and all bits set are not given out as identifiers of copies.
    EXPECT_NE(nId, 0u);
    EXPECT_NE(nId, 0xffffffffu);
    EXPECT_NE(lpScene->findSpriteById(nId), nullptr);
    ids.insert(nId);
  }
  // Equal identifiers would fall together in the set and make it smaller than 3.
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(lpState->lpActions[0].nValue[0], 1);
  EXPECT_EQ(lpState->lpActions[0].nValue[2], 1);
  // The caller's number 7 is kept in the record, along with the given name and handler.
  EXPECT_EQ(lpState->lpActions[0].nValue[3], 7);
  EXPECT_STREQ(lpState->lpActions[0].szText1, "named");
  EXPECT_STREQ(lpState->lpActions[0].szText2, "handler");
  EXPECT_STREQ(lpState->lpActions[1].szText1, "s2");
  // The child's record names the copied parent, so a replay hangs the child below the copy.
  EXPECT_EQ((uint32_t)lpState->lpActions[1].nValue[1], lpCopy->nId);

  // A sprite that is its own parent, and two that are each other's, are
  // copied once each; the copying ends and says why.
  log->take();
  ASSERT_NE(player->copySpriteWithNewId(sprite(lpScene, "s6"), nullptr, true, nullptr, 0, nullptr), nullptr);
  ASSERT_NE(player->copySpriteWithNewId(sprite(lpScene, "s7"), nullptr, true, nullptr, 0, nullptr), nullptr);
  // One record for s6 and two for s7 with s8 are added to the earlier three, so no sprite of a
  // circle was copied twice.
  EXPECT_EQ(lpState->nActions, 6);
  EXPECT_EQ(lines("Game: s6: parent").size(), 1u);
  EXPECT_EQ(lines("Game: s7: parent").size(), 1u);

  // A source without a scene state makes no copy and no record.
  CSprite loose;
  // A sprite outside any scene has no state to copy, so the call returns null before it touches
  // the records.
  EXPECT_EQ(player->copySpriteWithNewId(&loose, nullptr, true, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(lpState->nActions, 6);
}

TEST_F(Copies, ACopyOwnsItsDataAndPathAndBothAreFreed) {
  CScene *lpScene = show("copies",
                         spriteSection(1, "1", kept("anchorpathtype=bezier\nkey1actiontype=8\nkey1actionparam=record('k')\n"
                                                    "eventaction1type=8\neventaction1param=record('e')\n")) +
                             spriteSection(2, "2", "brush=10\nkeys=0\n"),
                         kPlainBrush);
  CSprite *lpSource = sprite(lpScene, "s1");
  ASSERT_TRUE(lpSource && lpSource->anchorPath.getSegmentCount() == 1);
  // Changed after loading, so the copy shows whether it takes the source's present keys or those
  // of the file.
  lpSource->setKeyAction(1, 1, 8, "record('changed')");
  CSprite *lpCopy = player->copySpriteWithNewId(lpSource, nullptr, false, nullptr, 0, nullptr);
  ASSERT_NE(lpCopy, nullptr);
  EXPECT_STREQ(lpCopy->lpKeys[1].action[1].lpszParam, "record('changed')");
  // Equal text at different addresses: each sprite frees its own strings, and a shared pointer
  // would be freed twice. The same holds for the event parameters and the path's table below.
  EXPECT_NE(lpCopy->lpKeys[1].action[1].lpszParam, lpSource->lpKeys[1].action[1].lpszParam);
  EXPECT_NE(lpCopy->events[0].lpszParam, lpSource->events[0].lpszParam);
  EXPECT_EQ(lpCopy->anchorPath.getSegmentCount(), 1);
  EXPECT_FLOAT_EQ(lpCopy->anchorPath.getLength(), lpSource->anchorPath.getLength());
  EXPECT_NE(lpCopy->anchorPath._lpTable, lpSource->anchorPath._lpTable);
  player->deleteSprite(lpCopy);

  // Sprites without keys copy and place through the constant key.
  CSprite *lpEmpty = sprite(lpScene, "s2");
  ASSERT_TRUE(lpEmpty && lpEmpty->nKeys == 0);
  CSprite *lpBare = player->copyAtSprite(lpEmpty, lpEmpty, 5);
  ASSERT_NE(lpBare, nullptr);
  EXPECT_EQ(lpBare->nKeys, 0);
  player->takeKeysFrom(lpBare, lpSource);
  EXPECT_EQ(lpBare->nKeys, 2);
  // Taking from a sprite without keys empties the array and leaves a null pointer, so code that
  // reads lpKeys has to look at nKeys first.
  player->takeKeysFrom(lpBare, lpEmpty);
  EXPECT_EQ(lpBare->nKeys, 0);
  EXPECT_EQ(lpBare->lpKeys, nullptr);
}

TEST_F(Copies, CopiesLandOnTheTargetsKeyClampedToItsKeys) {
  // The source's only key position is (0, 0), so the offset of a copy equals the anchor of the
  // chosen target key, with nothing to subtract.
  CScene *lpScene = show("copies",
                         spriteSection(1, "1", kept()) + spriteSection(2, "2", "brush=10\nkey1anchorx=0\nkey1anchory=0\n"),
                         kPlainBrush);
  CSprite *lpTarget = sprite(lpScene, "s1"), *lpSource = sprite(lpScene, "s2");
  ASSERT_TRUE(lpTarget && lpSource);
  struct Case {
    int32_t nKey;
    float fX, fY;
  };
  // The target has keys 0 and 1. Key 5 is clamped to 1 and gives (200, 150), -2 is clamped to 0
  // and gives (100, 100), and 1 is used as it is.
  for (const Case &c : {Case{5, 200, 150}, Case{-2, 100, 100}, Case{1, 200, 150}}) {
    CSprite *lpCopy = player->copyAtSprite(lpSource, lpTarget, c.nKey);
    ASSERT_NE(lpCopy, nullptr);
    EXPECT_FLOAT_EQ(lpCopy->lpState->fOffsetX, c.fX) << c.nKey;
    EXPECT_FLOAT_EQ(lpCopy->lpState->fOffsetY, c.fY) << c.nKey;
  }
  // In scene coordinates, a point less the first key's anchor.
  CSprite *lpAt = player->copyAt(lpTarget, false, true, "at", 30, 40);
  ASSERT_NE(lpAt, nullptr);
  // The first key is at (100, 100), so the point (30, 40) gives 30 - 100 = -70 and 40 - 100 = -60.
  EXPECT_FLOAT_EQ(lpAt->lpState->fOffsetX, -70);
  EXPECT_FLOAT_EQ(lpAt->lpState->fOffsetY, -60);
  EXPECT_EQ(lpAt->nKind, CSPRITE_KIND_KEPT);
}

// The container is turned by 90 degrees and doubled in size, so a shift on the screen is not the
// same shift in the sprite's own offsets. A correction that ignored the container would move it
// the wrong way or too far.
TEST_F(Copies, KeepingOnScreenWorksInATurnedScaledContainerAndLeavesWideSprites) {
  CScene *lpScene = show("copies", spriteSection(1, "1", kept()) + spriteSection(2, "2", "brush=12\nkey1anchorx=-100\n"),
                         std::string(kPlainBrush) +
                             "[brush3]\nid=12\nframes=1\ntexsrcx1=0\ntexsrcy1=0\ntexsrcx2=2000\ntexsrcy2=20\n");
  CSprite *lpSprite = sprite(lpScene, "s1");
  ASSERT_TRUE(lpSprite && lpSprite->lpImage);
  KUIElement *lpTurned = new KUIElement(lpScene->lpContainer);
  lpTurned->setPosition(0, 300);
  lpTurned->setSize(100, 100);
  lpTurned->setZAngle(90);
  lpTurned->setScaleXY(2, 2);
  lpSprite->lpContainer->setParentElement(lpTurned);
  // The update places the element from the sprite's state, and the matrix is then renewed, because
  // the bounding rectangle is read from it. Both steps are repeated after the correction for the
  // same reason.
  player->updateSprite(lpSprite, 0, false, false);
  lpSprite->lpContainer->updateAbsMatrix();
  KRectangle before = lpSprite->lpContainer->getAbsBoundingRect();
  // The sprite must begin partly outside the 768 by 1024 screen, or the checks below would hold
  // without any correction.
  ASSERT_TRUE(before.x1 < 0 || before.y1 < 0 || before.x2 > 768 || before.y2 > 1024)
      << before.x1 << " " << before.y1 << " " << before.x2 << " " << before.y2;
  player->keepSpriteOnScreen(lpSprite);
  player->updateSprite(lpSprite, 0, false, false);
  lpSprite->lpContainer->updateAbsMatrix();
  KRectangle after = lpSprite->lpContainer->getAbsBoundingRect();
  // The width is unchanged, so the sprite was moved and not shrunk to fit.
  EXPECT_NEAR(after.x2 - after.x1, before.x2 - before.x1, 0.01);
  EXPECT_GE(after.x1, -0.01);
  EXPECT_GE(after.y1, -0.01);
  EXPECT_LE(after.x2, 768.01);
  EXPECT_LE(after.y2, 1024.01);

  CSprite *lpWide = sprite(lpScene, "s2");
  ASSERT_TRUE(lpWide && lpWide->lpState);
  // At 2000 wide the sprite cannot fit into 768 wherever it is put, so its offset stays 0 although
  // its anchor lies off the screen.
  player->keepSpriteOnScreen(lpWide);
  EXPECT_EQ(lpWide->lpState->fOffsetX, 0);
}

// The new brush differs in size, frame count and pivot. The image is changed for it, while the
// container stays the same, and with it the place among siblings and the elements of children.
TEST_F(Copies, ABrushChangeKeepsThePlaceTheOrderAndTheChildElements) {
  CScene *lpScene = show("copies",
                         spriteSection(1, "1", kept()) + spriteSection(2, "2", kept()) +
                             spriteSection(3, "3", kept("parent=1\n")) + spriteSection(4, "4", "brush=12\n") +
                             spriteSection(5, "5", "brush=10\n"),
                         std::string(kPlainBrush) +
                             "[brush3]\nid=12\nframes=2\ntexsrcx1=0\ntexsrcy1=0\ntexsrcx2=8\ntexsrcy2=8\ntexpivotx=4\n"
                             "texpivoty=2\n");
  CSprite *lpSprite = sprite(lpScene, "s1"), *lpSource = sprite(lpScene, "s4");
  ASSERT_TRUE(lpSprite && lpSource && lpSprite->lpImage);
  // Position and order are noted before the change. The new brush has its pivot at (4, 2), and the
  // image must still end up in the same place.
  float fX = lpSprite->lpImage->getPositionX(), fY = lpSprite->lpImage->getPositionY();
  int32_t nIndex = lpSprite->lpContainer->getSiblingIndex();
  KUIElement *lpChild = sprite(lpScene, "s3")->lpContainer;
  player->applyBrush(lpSprite, sprite(lpScene, "s5"));  // the same brush: nothing
  EXPECT_TRUE(records(lpScene).empty());
  player->applyBrush(lpSprite, lpSource);
  EXPECT_EQ(lpSprite->nBrushId, 0x12u);
  EXPECT_EQ(lpSprite->nAtlasFrames, 2);
  ASSERT_NE(lpSprite->lpImage, nullptr);
  EXPECT_FLOAT_EQ(lpSprite->lpImage->getPositionX(), fX);
  EXPECT_FLOAT_EQ(lpSprite->lpImage->getPositionY(), fY);
  EXPECT_EQ(lpSprite->lpContainer->getSiblingIndex(), nIndex);
  EXPECT_EQ(lpChild->getParentElement(), lpSprite->lpContainer);
  // The container still leads back to its sprite, which is how an element is traced to the sprite
  // it belongs to.
  EXPECT_EQ(CPlayer::getElementSprite(lpSprite->lpContainer), lpSprite);
  // A record is written out as kind, sprite and text. The earlier call with the same brush left
  // none, so this is the only one.
  EXPECT_EQ(records(lpScene), std::vector<std::string>({"3 1 "}));
}

// The taken keys begin at (10, 20), while the sprite's own began at (100, 100). The offset makes
// up the difference, 100 - 10 = 90 and 100 - 20 = 80, so the sprite does not jump when its keys
// are exchanged.
TEST_F(Copies, TakenKeysStartWhereTheSpritesOwnPathStarted) {
  CScene *lpScene = show("copies",
                         spriteSection(1, "1", kept()) +
                             spriteSection(2, "2", "brush=10\nkeys=2\nkey1anchorx=10\nkey1anchory=20\nkey2time=50\n"
                                                   "key2actiontype=8\nkey2actionparam=record('taken')\nnoautoplaykeys=1\n"),
                         kPlainBrush);
  CSprite *lpSprite = sprite(lpScene, "s1"), *lpSource = sprite(lpScene, "s2");
  ASSERT_TRUE(lpSprite && lpSource);
  CSpriteKey *lpArray = lpSprite->lpKeys;
  player->applyKeys(lpSprite, lpSource);
  EXPECT_EQ(lpSprite->lpKeys, lpArray);  // as many keys: the array is kept
  EXPECT_EQ(lpSprite->lpKeys[1].fTime, 50);
  EXPECT_STREQ(lpSprite->lpKeys[1].action[0].lpszParam, "record('taken')");
  // The parameter is a copy of its own here too, so either sprite can be deleted without harm to
  // the other.
  EXPECT_NE(lpSprite->lpKeys[1].action[0].lpszParam, lpSource->lpKeys[1].action[0].lpszParam);
  EXPECT_EQ(lpSprite->lpState->fOffsetX, 90);
  EXPECT_EQ(lpSprite->lpState->fOffsetY, 80);
  EXPECT_EQ(records(lpScene), std::vector<std::string>({"2 1 copies"}));
  lpSprite->setKeyScale(1, 2, 3);
  // The sprite has keys 0 and 1 only, so index 2 is ignored and key 1 keeps the scale set just
  // before.
  lpSprite->setKeyScale(2, 9, 9);
  EXPECT_EQ(lpSprite->lpKeys[1].fScaleY, 3);
  // Action type 0 stores no parameter, so the text given with it is dropped.
  lpSprite->setKeyAction(0, 1, 0, "dropped");
  EXPECT_EQ(lpSprite->lpKeys[0].action[1].lpszParam, nullptr);
  // Only slots 0 and 1 are used for a key's actions, and slot 2 must not write past them. A null
  // parameter with a real type becomes an empty string, so it can be read as text.
  lpSprite->setKeyAction(0, 2, 8, "bad slot");
  lpSprite->setKeyAction(0, 0, 8, nullptr);
  EXPECT_STREQ(lpSprite->lpKeys[0].action[0].lpszParam, "");
}

// The sprites form a chain of 1, 2 and 3, with 4 apart. Moving 1 below itself or below 3 would
// close a circle, and a walk along the parents would never end.
TEST_F(Copies, ReparentingRefusesTheSpriteItselfAndItsDescendants) {
  CScene *lpScene = show("copies",
                         spriteSection(1, "1", kept()) + spriteSection(2, "2", kept("parent=1\n")) +
                             spriteSection(3, "3", kept("parent=2\n")) + spriteSection(4, "4", kept()),
                         kPlainBrush);
  CSprite *lpTop = sprite(lpScene, "s1"), *lpOther = sprite(lpScene, "s4");
  ASSERT_TRUE(lpTop && lpOther);
  lpTop->reparent(1);
  lpTop->reparent(3);
  EXPECT_EQ(lpTop->lpParent, nullptr);
  EXPECT_EQ(lines("Game: s1: cannot move under").size(), 2u);
  lpTop->reparent(4);
  // A move that is allowed changes the parent pointer, the parent identifier and the parent of the
  // element together. They have to agree.
  EXPECT_EQ(lpTop->lpParent, lpOther);
  EXPECT_EQ(lpTop->nParentId, 4u);
  EXPECT_EQ(lpTop->lpContainer->getParentElement(), lpOther->lpContainer);
}

TEST_F(Copies, TextsAreShownWholeAndRecordedAsTheirRulesSay) {
  CScene *lpScene = show("copies", spriteSection(1, "1", "brush=20\n") + spriteSection(2, "2", kept()),
                         std::string(kPlainBrush) + "[brush3]\nid=20\n", "", 1, {0x20});
  CSprite *lpText = sprite(lpScene, "s1");
  ASSERT_TRUE(lpText && lpText->lpRichText);
  KUIRichText *lpRich = static_cast<KUIRichText *>(lpText->lpRichText);
  // With false as the last argument each text adds a record. With true, below, the new record
  // takes the place of the earlier two.
  player->applySpriteText(lpText, "one", false);
  player->applySpriteText(lpText, "two", false);
  EXPECT_EQ(records(lpScene), std::vector<std::string>({"6 1 one", "6 1 two"}));
  std::string longText(150, 't');
  log->take();
  player->applySpriteText(lpText, longText.c_str(), true);
  // The element shows all 150 characters. Only the record is cut, to 99, and the log says so.
  EXPECT_STREQ(lpRich->getText(), longText.c_str());
  EXPECT_EQ(records(lpScene), std::vector<std::string>({"6 1 " + longText.substr(0, 99)}));
  EXPECT_EQ(lines("Game: s1: text"),
            std::vector<std::string>({"Game: s1: text of 150 characters kept in the scene's log as its first 99"}));

  // The table's text, or the identifier itself, with only text arguments.
  player->applySpriteTextFromTable(lpText, "Hi %s and %d %s%s", "Bo", nullptr);
  // The first %s takes "Bo", %d is left as it stands because only text is filled in, and the
  // placeholders without a text become empty.
  EXPECT_STREQ(lpRich->getText(), "Hi Bo and %d ");
  player->applySpriteTextFromTable(lpText, "HELLO", "x", "y");
  EXPECT_STREQ(lpRich->getText(), "hello");
  // The table text replaces the plain text record as well as the one from the call before, so a
  // single record remains. It holds the identifier and its arguments rather than the finished
  // text.
  ASSERT_EQ(lpScene->lpSceneState->nActions, 1);
  const CSceneAction &action = lpScene->lpSceneState->lpActions[0];
  EXPECT_EQ(action.nKind, 15);
  EXPECT_STREQ(action.szText1, "HELLO");
  EXPECT_STREQ(action.szText2, "x");
  EXPECT_STREQ(action.szText3, "y");

  // Order: back then front, both replacing, leave one record of kind 5.
  CSprite *lpOther = sprite(lpScene, "s2");
  player->moveToBack(lpOther, true);
  player->moveToFront(lpOther, true);
  EXPECT_EQ(records(lpScene), std::vector<std::string>({"15 1 HELLO", "5 2 "}));
  // Without replacing, the move adds a record to the two already there, which makes three.
  player->moveToBack(lpOther, false);
  EXPECT_EQ(records(lpScene).size(), 3u);
}

}  // namespace
