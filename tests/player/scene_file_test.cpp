// Scene and brush files read into scene records: defaults, words, keys,
// atlas frames, the sprite tree, damaged values, and the most sprites and
// brushes a file may list.
#include <ctype.h>
#include <float.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "player/CScene.h"
#include "player/CSceneFileKeys.h"
#include "player/sprites/CBrush.h"
#include "player/sprites/CSprite.h"
#include "tests/player/player_test_support.h"
#include "ui/KUIImage.h"

namespace {

std::string lower(std::string text) {
  for (char &c : text) c = (char)tolower((unsigned char)c);
  return text;
}

class SceneFileTest : public PlayerTest {
protected:
  void SetUp() override {
    PlayerTest::SetUp();
    lpPlayer = makePlayer();
  }
  void TearDown() override {
    delete lpScene;
    delete lpPlayer;
    PlayerTest::TearDown();
  }

  // Writes the scene file (and, unless empty, the brush file it names) and
  // parses it. The player asks for lower-case paths, as the game's files are.
  bool parse(const std::string &name, const std::string &scene, const std::string &brushes,
             const std::string &folder = "") {
    writeGameFile(lower("data/scenes/" + folder + name + ".ini"), scene);
    if (!brushes.empty()) writeGameFile(lower("data/brushes/" + name + "_brushes.ini"), brushes);
    delete lpScene;
    lpScene = new CScene();
    strcpy(lpScene->szName, name.c_str());
    strcpy(lpScene->szFolder, folder.c_str());
    return lpPlayer->parseScene(lpScene);
  }
  // A scene whose [scene] section names its brush file, then the given sections.
  bool parseWith(const std::string &name, const std::string &sections, const std::string &brushes) {
    return parse(name, "[scene]\nbrushes=" + name + "_brushes\n" + sections, brushes);
  }
  CSprite *sprite(uint32_t nId) { return lpScene->findSpriteById(nId); }
  // The file the last parse could not read.
  std::string failedFile() {
    char szFailed[CPLAYER_PATHSIZE];
    lpPlayer->scenes().failedFile(szFailed, sizeof(szFailed));
    return szFailed;
  }

  TestPlayer *lpPlayer = nullptr;
  CScene *lpScene = nullptr;
};

const char kOneBrush[] = "[brush1]\nid=10\n";

TEST_F(SceneFileTest, SceneDefaultsAndMissingFiles) {
  ASSERT_TRUE(parseWith("plain", "", kOneBrush));
  EXPECT_EQ(lpScene->fWidth, 1024.0f);
  EXPECT_EQ(lpScene->fHeight, 768.0f);
  EXPECT_EQ(lpScene->nFirst16BitAtlas, -1);
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_PARSED);
  EXPECT_EQ(lpScene->nLayer, -1);
  EXPECT_EQ(lpScene->nAtlases, 0);
  EXPECT_STREQ(lpScene->szFileBase, "plain");
  // Parsed scenes are not read again.
  EXPECT_TRUE(lpPlayer->parseScene(lpScene));

  EXPECT_FALSE(parse("nowhere_to_be_found", "", ""));
  remove(gameFile("data/scenes/nowhere_to_be_found.ini").c_str());
  delete lpScene;
  lpScene = new CScene();
  strcpy(lpScene->szName, "nowhere_to_be_found");
  EXPECT_FALSE(lpPlayer->parseScene(lpScene));
  EXPECT_EQ(failedFile(), "data/scenes/nowhere_to_be_found.ini");
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_NEW);

  EXPECT_FALSE(parse("lost_brushes", "[scene]\nbrushes=Gone_Brushes\n", ""));
  EXPECT_EQ(failedFile(), "data/brushes/gone_brushes.ini");

  // A cancelled scene is left alone.
  delete lpScene;
  lpScene = new CScene();
  strcpy(lpScene->szName, "plain");
  lpScene->bCancel = true;
  EXPECT_TRUE(lpPlayer->parseScene(lpScene));
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_NEW);
}

TEST_F(SceneFileTest, SceneSettingsAndSubfolder) {
  ASSERT_TRUE(parse("Cellar", "[scene]\nwidth=800\nheight=600\nflags=1F\nfirst16bppatlas=3\nstreambackground=2\n"
                    "brushes=Cellar_Brushes\ndefaultmusic=deep\nscript1=a\nscript2=b\nscript4=d\n",
                    kOneBrush, "rooms/"));
  EXPECT_EQ(lpScene->fWidth, 800.0f);
  EXPECT_EQ(lpScene->fHeight, 600.0f);
  EXPECT_EQ(lpScene->nFlags, 0x1Fu);
  EXPECT_EQ(lpScene->nFirst16BitAtlas, 2);
  EXPECT_EQ(lpScene->bStreamBackground, 1);
  EXPECT_STREQ(lpScene->szDefaultMusic, "deep");
  EXPECT_STREQ(lpScene->szScripts[1], "b");
  EXPECT_STREQ(lpScene->szScripts[2], "");  // reading stops at the first missing one
  EXPECT_STREQ(lpScene->szScripts[3], "");
  EXPECT_STREQ(lpScene->szFileBase, "Cellar");  // as spelt in the request
}

TEST_F(SceneFileTest, BrushFileCases) {
  ASSERT_TRUE(parseWith("brushes",
                        "[brush1]\nid=20\nmode=TILE\nframes=2\n",
                        "[brush1]\nid=1\nfontheight=-5\nsrcalphaop=ONE\ndstalphaop=bright\nname=back\n"
                        "[brush2]\nid=2\nmode=stretchedsides\nframes=3\nanimrate=12.5\nloopvideo=0\n"
                        "frame1collision2=circle\nframe1col2circleradius=7\nframe2collision1=disabled\n"
                        "col1id=a\ncol3id=b\ncol3parent=a\nframe1collision3=poly\nframe1col3polypoints=40\n"
                        "frame1col3polyx12=5.5\nframe1col4polypoints=-3\n"
                        "[brush3]\nid=0\n[brush4]\nid=4\n"));
  ASSERT_EQ(lpScene->nBrushes, 5);  // four counted in the file (id 0 among them), one in the scene
  CBrush *b = lpScene->lpBrushes;
  EXPECT_EQ(b[0].nFontHeight, 0);
  EXPECT_EQ(b[0].nFontBaseline, 0);
  EXPECT_EQ(b[0].nSrcBlend, 1);
  EXPECT_EQ(b[0].nDstBlend, 5);
  EXPECT_EQ(b[0].bLoopVideo, 1);
  EXPECT_EQ(b[0].fStretchX1, -1.0f);
  EXPECT_EQ(b[0].nEmitterPeriod, 50);
  EXPECT_EQ(b[0].fEmitterSpeedMul, 1.0f);
  EXPECT_EQ(b[0].fEmitRadius[4], 30.0f);
  EXPECT_EQ(b[0].fVideoStart, -1.0);
  EXPECT_STREQ(b[0].szName, "back");
  // Plain brushes collide nowhere unless told.
  EXPECT_EQ(b[0].getShape(0, 0)->nKind, CSHAPE_NONE);

  EXPECT_EQ(b[1].nMode, 5);
  EXPECT_EQ(b[1].fAnimRate, 12.5f);
  EXPECT_EQ(b[1].bLoopVideo, 0);
  EXPECT_EQ(b[1].getShape(0, 0)->nKind, CSHAPE_RECT);  // the mode fills its rectangle
  EXPECT_EQ(b[1].getShape(0, 1)->nKind, CSHAPE_CIRCLE);
  EXPECT_EQ(b[1].getShape(0, 1)->fCircleRadius, 7.0f);
  EXPECT_EQ(b[1].getShape(1, 0)->nKind, CSHAPE_NONE);
  EXPECT_EQ(b[1].getShape(2, 9)->nKind, CSHAPE_RECT);
  CCollisionShape *lpPoly = b[1].getShape(0, 2);
  EXPECT_EQ(lpPoly->nPolyPoints, 12);
  EXPECT_EQ(lpPoly->lpPoints, lpPoly->fPoints);
  EXPECT_EQ(lpPoly->lpPoints[22], 5.5f);
  EXPECT_EQ(lpPoly->nParentIndex, 0);
  EXPECT_EQ(b[1].getShape(0, 3)->nPolyPoints, 0);
  // Ids are read for frame 1 only, so a parent links only there.
  EXPECT_EQ(b[1].getShape(1, 2)->nParentIndex, -1);

  // A brush with id 0 ends the file's brushes; its slot and those after it stay empty.
  EXPECT_EQ(b[2].nId, 0u);
  EXPECT_EQ(b[3].nId, 0u);
  // The scene file's brushes follow.
  EXPECT_EQ(b[4].nId, 0x20u);
  EXPECT_EQ(b[4].nMode, 2);
  for (int32_t f = 0; f < 2; f++) {
    for (int32_t c = 0; c < CBRUSH_SHAPES; c++) {
      CCollisionShape *lpShape = b[4].getShape(f, c);
      EXPECT_EQ(lpShape->nKind, CSHAPE_RECT);
      EXPECT_EQ(lpShape->fRectX1, 0.0f);
      EXPECT_EQ(lpShape->fRectY1, 0.0f);
      EXPECT_EQ(lpShape->fRectX2, -1.0f);
      EXPECT_EQ(lpShape->fRectY2, -1.0f);
      EXPECT_EQ(lpShape->fRingOuterRadius, -2.0f);
    }
  }
}

TEST_F(SceneFileTest, BrushWithGapEndsTheList) {
  ASSERT_TRUE(parseWith("gap", "", "[brush1]\nid=1\n[brush3]\nid=3\n"));
  EXPECT_EQ(lpScene->nBrushes, 1);
}

TEST_F(SceneFileTest, SpriteKeysAndWords) {
  ASSERT_TRUE(parseWith("sprites",
                        "[sprite1]\nbrush=10\nid=A1\nname=door\nxflip=1\nblendframes=7\nanchorpathtype=CIRCLE\n"
                        "texthflowmode=wrap\ntextvalignmode=middle\ntextkerning=1.5\n"
                        "eventaction3type=0\neventaction3param=ignored\neventaction4type=5\neventaction4param=go\n"
                        "eventaction46type=2\nusereventname=first\nusereventname16=last\neventflags2=ff\n"
                        "flags=80000000\nparam2=p\ndisplayhandler=display_x\nkeys=2\n"
                        "key1time=100\nkey1anchorx=10\nkey1ctrl1x=3\nkey1ctrl2x=99\nkey1color=80FF4000\n"
                        "key1rectx2=64.9\nkey1quadoffset3y=-4\nkey1brushanimmode=PingPong\nkey1actiontype=7\n"
                        "key1actionparam=run\nkey1action2param=never\nkey1clickable=0\n"
                        "key2time=200\nkey2anchorx=20\nkey2anchory=30\n"
                        "[sprite2]\nbrush=10\nid=B2\nkeys=0\nanchorpathtype=bezier\n"
                        "[sprite3]\nid=C3\n[sprite4]\nbrush=10\nid=D4\n",
                        kOneBrush));
  CSprite *s = sprite(0xA1);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->szName, "door");
  EXPECT_EQ(s->bOptions[CSPRITE_OPT_XFLIP], 1);
  EXPECT_EQ(s->bOptions[CSPRITE_OPT_BLENDFRAMES], 1);
  EXPECT_EQ(s->nAnchorPathType, 3);
  EXPECT_EQ(s->nTextFlow, 4);
  EXPECT_EQ(s->nTextVAlign, 2);
  EXPECT_EQ(s->fTextKerning, 1.5f);
  EXPECT_EQ(s->events[2].nType, 0);
  EXPECT_EQ(s->events[2].lpszParam, nullptr);  // no action, no parameter
  EXPECT_STREQ(s->events[3].lpszParam, "go");
  EXPECT_STREQ(s->events[45].lpszParam, "");   // an action without parameter gets an empty one
  EXPECT_STREQ(s->lpszUserEventNames[0], "first");
  EXPECT_STREQ(s->lpszUserEventNames[1], "");
  EXPECT_STREQ(s->lpszUserEventNames[15], "last");
  EXPECT_EQ(s->nEventFlags[1], 0xFFu);
  EXPECT_EQ(s->nFlags, 0x80000000u);
  EXPECT_STREQ(s->szParams[1], "p");
  EXPECT_STREQ(s->szDisplayHandler, "display_x");
  EXPECT_EQ(s->nBrushIndex, 0);

  ASSERT_EQ(s->nKeys, 2);
  const CSpriteKey &k = s->lpKeys[0];
  EXPECT_EQ(k.nIndex, -1);
  EXPECT_EQ(k.fTime, 100.0f);
  EXPECT_EQ(k.fCtrl1X, 3.0f);
  EXPECT_EQ(k.fCtrl2X, 0.0f);  // a circle reads only its first control point
  EXPECT_FLOAT_EQ(k.fAlpha, 128 / 255.0f);
  EXPECT_FLOAT_EQ(k.fRed, 1.0f);
  EXPECT_FLOAT_EQ(k.fGreen, 64 / 255.0f);
  EXPECT_EQ(k.fBlue, 0.0f);
  EXPECT_EQ(k.fRectX2, 64.0f);  // integers
  EXPECT_EQ(k.fQuadOffset[2][1], -4.0f);
  EXPECT_EQ(k.nBrushAnimMode, 2);
  EXPECT_EQ(k.bClickable, 0);
  EXPECT_EQ(k.bEmitParticles, 1);
  EXPECT_EQ(k.fScaleX, 1.0f);
  EXPECT_EQ(k.fLightness, 1.0f);
  EXPECT_EQ(k.nStartBrushFrame, -1);
  EXPECT_EQ(k.fBrushAnimRate, -1.0f);
  EXPECT_STREQ(k.action[0].lpszParam, "run");
  EXPECT_EQ(k.action[1].lpszParam, nullptr);
  // A missing colour is transparent black.
  EXPECT_EQ(s->lpKeys[1].fAlpha, 0.0f);

  // The keys as loaded are a copy with strings of their own.
  ASSERT_EQ(s->nLoadedKeys, 2);
  EXPECT_NE(s->lpLoadedKeys[0].action[0].lpszParam, k.action[0].lpszParam);
  EXPECT_STREQ(s->lpLoadedKeys[0].action[0].lpszParam, "run");

  // Without keys a sprite stays one, with no path.
  CSprite *lpNoKeys = sprite(0xB2);
  ASSERT_NE(lpNoKeys, nullptr);
  EXPECT_EQ(lpNoKeys->nKeys, 0);
  EXPECT_EQ(lpNoKeys->lpKeys, nullptr);
  EXPECT_EQ(lpNoKeys->lpLoadedKeys, nullptr);
  EXPECT_EQ(lpNoKeys->anchorPath.getSegmentCount(), 0);
  EXPECT_EQ(lpNoKeys->fPathLength, 0.0f);

  // A section without "brush" ends the sprites.
  EXPECT_EQ(sprite(0xC3), nullptr);
  EXPECT_EQ(sprite(0xD4), nullptr);
  EXPECT_EQ(lpScene->sprites.getCount(), 2);
}

TEST_F(SceneFileTest, StraightKeysGetControlPointsAroundTheAnchor) {
  ASSERT_TRUE(parseWith("straight", "[sprite1]\nbrush=10\nid=1\nkey1anchorx=50\nkey1anchory=60\nkey1ctrl1x=5\n",
                        kOneBrush));
  const CSpriteKey &k = sprite(1)->lpKeys[0];
  EXPECT_EQ(k.fCtrl1X, 40.0f);
  EXPECT_EQ(k.fCtrl1Y, 50.0f);
  EXPECT_EQ(k.fCtrl2X, 60.0f);
  EXPECT_EQ(k.fCtrl2Y, 70.0f);
}

TEST_F(SceneFileTest, BezierPaths) {
  ASSERT_TRUE(parseWith("paths",
                        "[sprite1]\nbrush=10\nid=1\nanchorpathtype=bezier\nkeys=1\nkey1anchorx=5\n"
                        "[sprite2]\nbrush=10\nid=2\nanchorpathtype=bezierflat\nkeys=3\n"
                        "key1anchorx=0\nkey1ctrl1x=0\nkey1ctrl2x=100\nkey2anchorx=100\nkey2ctrl1x=100\n"
                        "key2ctrl2x=100\nkey2ctrl2y=100\nkey3anchorx=100\nkey3anchory=100\n",
                        kOneBrush));
  EXPECT_EQ(sprite(1)->anchorPath.getSegmentCount(), 0);
  EXPECT_EQ(sprite(1)->fPathLength, 0.0f);
  EXPECT_EQ(sprite(2)->anchorPath.getSegmentCount(), 2);
  EXPECT_NEAR(sprite(2)->fPathLength, 200.0f, 0.5f);
}

TEST_F(SceneFileTest, AtlasFramesAndVideoStart) {
  ASSERT_TRUE(parseWith("atlases",
                        "[sprite1]\nbrush=3\nid=1\nkey1time=400\natlas1index=1\natlas1srcx2=32\natlas2index=4\n"
                        "atlas2offsy=-2\n"
                        "[sprite2]\nbrush=3\nid=2\nkey1time=250\n"
                        "[sprite3]\nbrush=77\nid=3\natlas1index=9\n",
                        "[brush1]\nid=3\nframes=3\nvideo=1\n"));
  EXPECT_EQ(lpScene->nAtlases, 4);
  CSprite *s = sprite(1);
  ASSERT_EQ(s->nAtlasFrames, 3);
  EXPECT_EQ(s->lpAtlasFrames[0].nAtlas, 0);
  EXPECT_EQ(s->lpAtlasFrames[0].fSrcX2, 32.0f);
  EXPECT_EQ(s->lpAtlasFrames[1].nAtlas, 3);
  EXPECT_EQ(s->lpAtlasFrames[1].fOffsY, -2.0f);
  EXPECT_EQ(s->lpAtlasFrames[2].nAtlas, -1);
  EXPECT_EQ(lpScene->lpBrushes[0].fVideoStart, 250.0);
  // A brush id no brush has: no index and no atlas frames.
  EXPECT_EQ(sprite(3)->nBrushIndex, -1);
  EXPECT_EQ(sprite(3)->nAtlasFrames, 0);
  EXPECT_EQ(sprite(3)->lpAtlasFrames, nullptr);
}

TEST_F(SceneFileTest, SpriteTreeDuplicatesAndCycles) {
  ASSERT_TRUE(parseWith("tree",
                        "[sprite1]\nbrush=10\nid=1\n"
                        "[sprite2]\nbrush=10\nid=2\nparent=1\nname=first\n"
                        "[sprite3]\nbrush=10\nid=3\nparent=1\n"
                        "[sprite4]\nbrush=10\nid=2\nname=second\n"
                        "[sprite5]\nbrush=10\nid=5\nparent=99\n"
                        "[sprite6]\nbrush=10\nid=6\nparent=7\n[sprite7]\nbrush=10\nid=7\nparent=6\n"
                        "[sprite8]\nbrush=10\nid=41\n",  // the same bucket as id 1
                        kOneBrush));
  EXPECT_EQ(lpScene->sprites.getCount(), 8);
  // Both sprites with id 2 are listed; the lookup finds the later one.
  EXPECT_STREQ(sprite(2)->szName, "second");
  CSprite *lpRoot = sprite(1);
  ASSERT_NE(lpRoot->lpFirstChild, nullptr);
  EXPECT_STREQ(lpRoot->lpFirstChild->szName, "first");
  EXPECT_EQ(lpRoot->lpFinalChild, sprite(3));
  EXPECT_EQ(sprite(3)->lpPrevSibling, lpRoot->lpFirstChild);
  EXPECT_EQ(sprite(5)->lpParent, nullptr);
  EXPECT_EQ(sprite(5)->nParentId, 0x99u);
  // A cycle is linked as read.
  EXPECT_EQ(sprite(6)->lpParent, sprite(7));
  EXPECT_EQ(sprite(7)->lpParent, sprite(6));
  EXPECT_EQ(sprite(0x41)->nId, 0x41u);

  // Re-parenting joins the old neighbours and appends to the new parent.
  CSprite *lpFirst = lpRoot->lpFirstChild;
  lpFirst->setParent(sprite(5));
  EXPECT_EQ(lpRoot->lpFirstChild, sprite(3));
  EXPECT_EQ(sprite(3)->lpPrevSibling, nullptr);
  EXPECT_EQ(sprite(5)->lpFirstChild, lpFirst);
  lpFirst->setParent(nullptr);
  EXPECT_EQ(sprite(5)->lpFirstChild, nullptr);
  EXPECT_EQ(lpFirst->lpParent, nullptr);
}

std::string hex(uint32_t n) {
  char sz[16];
  snprintf(sz, sizeof(sz), "%x", (unsigned)n);
  return sz;
}
std::string hex8(uint32_t n) {
  char sz[16];
  snprintf(sz, sizeof(sz), "%08x", (unsigned)n);
  return sz;
}

// The distinct sprites above a sprite (a ring counts once).
int32_t levelOf(const CSprite *lpSprite) {
  std::unordered_set<const CSprite *> seen = {lpSprite};
  int32_t nLevel = 0;
  for (const CSprite *p = lpSprite->lpParent; p && seen.insert(p).second; p = p->lpParent) nLevel++;
  return nLevel;
}

// A chain of sprites, each the parent of the next, listed deepest first so
// that the chain grows from the bottom as it is linked, and rings of parents,
// one longer than the limit: every sprite ends within the limit and each cut
// is logged. The file holds 1,000 levels: each sprite's section is read key
// by key (some 150 of them), which under the address checker costs near a
// millisecond a sprite, however deep; the chain below is linked in memory.
TEST_F(SceneFileTest, SpriteTreesAreCutAtTheirDepthLimit) {
  const int32_t nChain = 1000;
  std::string sections;
  int32_t nSection = 1;
  for (int32_t nId = nChain; nId >= 1; nId--)
    sections += "[sprite" + std::to_string(nSection++) + "]\nbrush=10\nid=" + hex(nId) + "\nparent=" +
                (nId > 1 ? hex(nId - 1) : std::string("0")) + "\n";
  // A ring of 300 and one of 3 with a sprite hanging below it.
  const uint32_t nLongRing = 0x200000, nShortRing = 0x300000;
  for (int32_t i = 0; i < 300; i++)
    sections += "[sprite" + std::to_string(nSection++) + "]\nbrush=10\nid=" + hex(nLongRing + i) +
                "\nparent=" + hex(nLongRing + (i + 1) % 300) + "\n";
  for (int32_t i = 0; i < 3; i++)
    sections += "[sprite" + std::to_string(nSection++) + "]\nbrush=10\nid=" + hex(nShortRing + i) +
                "\nparent=" + hex(nShortRing + (i + 1) % 3) + "\n";
  sections += "[sprite" + std::to_string(nSection++) + "]\nbrush=10\nid=" + hex(nShortRing + 9) +
              "\nparent=" + hex(nShortRing) + "\n";
  ASSERT_TRUE(parseWith("deep", sections, kOneBrush));
  ASSERT_EQ(lpScene->sprites.getCount(), nChain + 304);

  int32_t nTop = 0;
  for (const CSprite *lpSprite = lpScene->sprites.getHead(); lpSprite; lpSprite = KList<CSprite>::next(lpSprite)) {
    ASSERT_LE(levelOf(lpSprite), CSPRITE_MAXDEPTH) << lpSprite->nId;
    nTop += lpSprite->lpParent == nullptr;
  }
  // The chain is cut every CSPRITE_MAXDEPTH + 1 sprites; a cut sprite keeps
  // no parent id, so a copy of it is made at the top level as well.
  const int32_t nCuts = (nChain - 1) / (CSPRITE_MAXDEPTH + 1);
  EXPECT_EQ(log->count("Game: sprite " + hex8(CSPRITE_MAXDEPTH + 2) + " cannot go below sprite " +
                       hex8(CSPRITE_MAXDEPTH + 1) + ": more than 256 levels of sprites"),
            1);
  CSprite *lpCut = sprite(CSPRITE_MAXDEPTH + 2);
  EXPECT_EQ(lpCut->lpParent, nullptr);
  EXPECT_EQ(lpCut->nParentId, 0u);
  EXPECT_EQ(levelOf(sprite(CSPRITE_MAXDEPTH + 1)), CSPRITE_MAXDEPTH);
  EXPECT_EQ(sprite(CSPRITE_MAXDEPTH + 1)->lpParent, sprite(CSPRITE_MAXDEPTH));
  // The long ring: cut once where it closes, once more along the chain it
  // leaves. The short one stays a ring, with its sprite below it.
  EXPECT_EQ(log->count("levels of sprites"), nCuts + 2);
  EXPECT_EQ(nTop, 1 + nCuts + 2);
  EXPECT_EQ(sprite(nShortRing)->lpParent, sprite(nShortRing + 1));
  EXPECT_EQ(sprite(nShortRing + 2)->lpParent, sprite(nShortRing));
  EXPECT_EQ(sprite(nShortRing + 9)->lpParent, sprite(nShortRing));
}

// The same pass over a chain of 100,000 sprites linked as the scene file
// links them: linear, and no walk recurses once per level.
TEST(SpriteDepth, AHundredThousandLevelsAreCutWithoutRecursion) {
  const uint32_t nChain = 100000;
  CScene scene;
  std::vector<CSprite *> chain;
  for (uint32_t nId = 1; nId <= nChain; nId++) {
    CSprite *lpSprite = new CSprite();
    lpSprite->nId = nId;
    lpSprite->nParentId = nId - 1;
    scene.addSprite(lpSprite);
    chain.push_back(lpSprite);
  }
  for (uint32_t i = nChain - 1; i > 0; i--) chain[i]->setParent(chain[i - 1]);
  scene.limitSpriteDepth();
  uint32_t nTop = 0;
  for (uint32_t i = 0; i < nChain; i++) {
    const bool bCut = i % (CSPRITE_MAXDEPTH + 1) == 0;
    ASSERT_EQ(chain[i]->lpParent, bCut ? nullptr : chain[i - 1]) << i;
    ASSERT_EQ(chain[i]->nParentId, bCut ? 0u : i) << i;
    nTop += bCut;
  }
  EXPECT_EQ(nTop, (nChain - 1) / (CSPRITE_MAXDEPTH + 1) + 1);
  // Every level of the last piece is within the limit.
  EXPECT_LE(levelOf(chain[nChain - 1]), CSPRITE_MAXDEPTH);

  // Copies below the deepest sprite and moves under it are refused too.
  CSprite *lpDeepest = chain[CSPRITE_MAXDEPTH];
  EXPECT_EQ(levelOf(lpDeepest), CSPRITE_MAXDEPTH);
  EXPECT_EQ(CSprite::levelBelow(lpDeepest), CSPRITE_MAXDEPTH + 1);
  EXPECT_FALSE(chain[nChain - 1]->fitsBelow(lpDeepest));
  EXPECT_TRUE(chain[nChain - 1]->fitsBelow(chain[CSPRITE_MAXDEPTH - 1]));
  // A sprite with one level below it fits one level less deep.
  EXPECT_FALSE(chain[nChain - 2]->fitsBelow(chain[CSPRITE_MAXDEPTH - 1]));
}

// Rings of parents count each of their sprites once, whatever the length of
// the way into them.
TEST(SpriteDepth, ARingOfParentsCountsEachSpriteOnce) {
  struct Case {
    int32_t nTail, nRing, nLevel;
  } cases[] = {
      {0, 1, 1}, {0, 3, 3}, {1, 3, 4}, {5, 2, 7}, {0, 256, 256}, {200, 56, 256},
      {0, 257, CSPRITE_MAXDEPTH + 1}, {100, 1000, CSPRITE_MAXDEPTH + 1}, {1000, 1, CSPRITE_MAXDEPTH + 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.nTail) + " into a ring of " + std::to_string(c.nRing));
    std::vector<CSprite> sprites((size_t)(c.nTail + c.nRing));
    for (size_t i = 0; i + 1 < sprites.size(); i++) sprites[i].lpParent = &sprites[i + 1];
    sprites.back().lpParent = &sprites[(size_t)c.nTail];
    EXPECT_EQ(CSprite::levelBelow(&sprites[0]), c.nLevel);
    for (CSprite &s : sprites) s.lpParent = nullptr;
  }
  EXPECT_EQ(CSprite::levelBelow(nullptr), 0);
}

// A scene file's sprite sections, sprite1 to spriteN of brush 10, and one
// past a gap, which is not read and so does not count.
std::string spriteSections(int32_t nSprites) {
  std::string sections;
  for (int32_t n = 1; n <= nSprites; n++)
    sections += "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + hex((uint32_t)n) + "\n";
  return sections + "[sprite" + std::to_string(nSprites + 2) + "]\nbrush=10\nid=fffff\n";
}

std::string tooManySpritesLine(const char *lpszPath) {
  return std::string("Game: cannot load ") + lpszPath + ": more than " + std::to_string(CSCENE_MAXSPRITES) +
         " sprites";
}

// A file listing one sprite more than a scene holds is refused as a file
// that cannot be read is, before any sprite or brush is made.
TEST_F(SceneFileTest, ASceneFileOverTheSpriteLimitIsRefusedBeforeItsSprites) {
  ASSERT_TRUE(parseWith("crowded", spriteSections(CSCENE_MAXSPRITES), kOneBrush));
  EXPECT_EQ(lpScene->sprites.getCount(), CSCENE_MAXSPRITES);
  EXPECT_EQ(sprite(0xfffff), nullptr);
  EXPECT_EQ(log->count("more than"), 0);

  EXPECT_FALSE(parseWith("crowded", spriteSections(CSCENE_MAXSPRITES + 1), kOneBrush));
  EXPECT_EQ(failedFile(), "data/scenes/crowded.ini");
  EXPECT_EQ(log->count(tooManySpritesLine("data/scenes/crowded.ini")), 1);
  EXPECT_EQ(lpScene->sprites.getCount(), 0);
  EXPECT_EQ(lpScene->nBrushes, 0);
  EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_NEW);
}

// Sprites declaring as many keys as a scene holds are read; one key more
// refuses the file, whatever the few sprites, before any is made. Counts
// past a sprite's own limit count as that limit.
TEST_F(SceneFileTest, ASceneFileOverTheKeyLimitIsRefusedBeforeItsSprites) {
  const int32_t nFull = CSCENE_MAXKEYS / CSPRITE_MAXKEYS;
  auto sections = [&](int32_t nLastKeys) {
    std::string text;
    for (int32_t n = 1; n <= nFull; n++)
      text += "[sprite" + std::to_string(n) + "]\nbrush=10\nid=" + hex((uint32_t)n) + "\nkeys=" +
              std::to_string(n == 1 ? 2 * CSPRITE_MAXKEYS : CSPRITE_MAXKEYS) + "\n";
    return text + "[sprite" + std::to_string(nFull + 1) + "]\nbrush=10\nid=ffff\nkeys=" +
           std::to_string(nLastKeys) + "\n";
  };
  ASSERT_TRUE(parseWith("keyed", sections(0), kOneBrush));
  EXPECT_EQ(lpScene->sprites.getCount(), nFull + 1);
  EXPECT_EQ(log->count("more than"), 0);

  EXPECT_FALSE(parseWith("keyed", sections(1), kOneBrush));
  EXPECT_EQ(failedFile(), "data/scenes/keyed.ini");
  EXPECT_EQ(log->count("Game: cannot load data/scenes/keyed.ini: more than " + std::to_string(CSCENE_MAXKEYS) +
                       " keys"),
            1);
  EXPECT_EQ(lpScene->sprites.getCount(), 0);
  EXPECT_EQ(lpScene->nBrushes, 0);
}

// Brush sections brush1 to brushN, ids from the first given on.
std::string brushSections(int32_t nBrushes, uint32_t nFirstId) {
  std::string sections;
  for (int32_t n = 1; n <= nBrushes; n++)
    sections += "[brush" + std::to_string(n) + "]\nid=" + hex(nFirstId + (uint32_t)n) + "\n";
  return sections;
}

// A brush file and a scene file may each list as many brushes as a file
// holds; one more refuses the scene, naming the file at fault, before any
// brush or sprite is made.
TEST_F(SceneFileTest, AFileOverTheBrushLimitIsRefusedBeforeItsBrushes) {
  const std::string full = brushSections(CBRUSH_MAXFILEBRUSHES, 0x10000);
  const std::string over = brushSections(CBRUSH_MAXFILEBRUSHES + 1, 0x10000);
  const std::string sprites = "[sprite1]\nbrush=10\nid=1\n";
  ASSERT_TRUE(parseWith("stocked", sprites + brushSections(CBRUSH_MAXFILEBRUSHES, 0x20000), full));
  EXPECT_EQ(lpScene->nBrushes, 2 * CBRUSH_MAXFILEBRUSHES);
  EXPECT_EQ(lpScene->lpBrushes[2 * CBRUSH_MAXFILEBRUSHES - 1].nId, 0x20000u + CBRUSH_MAXFILEBRUSHES);
  EXPECT_EQ(log->count("more than"), 0);

  struct Case {
    const char *lpszCase;
    std::string own, file;
    const char *lpszFailed;
  };
  const Case cases[] = {
      {"brush file", kOneBrush, over, "data/brushes/stocked_brushes.ini"},
      {"scene file", over, kOneBrush, "data/scenes/stocked.ini"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lpszCase);
    log->take();
    EXPECT_FALSE(parseWith("stocked", sprites + c.own, c.file));
    EXPECT_EQ(failedFile(), c.lpszFailed);
    EXPECT_EQ(log->count(std::string("Game: cannot load ") + c.lpszFailed + ": more than " +
                         std::to_string(CBRUSH_MAXFILEBRUSHES) + " brushes"),
              1);
    EXPECT_EQ(lpScene->nBrushes, 0);
    EXPECT_EQ(lpScene->sprites.getCount(), 0);
    EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_NEW);
  }
}

using SpriteLimit = PlayerTest;

// The start scene meets the limit as it is read at start-up: over it the
// game ends naming the file; at it the scene is shown whole.
TEST_F(SpriteLimit, TheStartSceneIsShownAtTheLimitAndRefusedOverIt) {
  writeGameFile("data/game/game.ini", "[config]\nstartscene=crowded\n");
  for (int32_t nSprites : {CSCENE_MAXSPRITES + 1, CSCENE_MAXSPRITES}) {
    SCOPED_TRACE(nSprites);
    writeGameFile("data/scenes/crowded.ini", "[scene]\n" + spriteSections(nSprites));
    log->take();
    ASSERT_TRUE(start());
    CScene *lpScene = player->findScene("crowded");
    ASSERT_NE(lpScene, nullptr);
    if (nSprites > CSCENE_MAXSPRITES) {
      EXPECT_EQ(player->aborted, std::vector<std::string>{"data/scenes/crowded.ini"});
      EXPECT_EQ(log->count(tooManySpritesLine("data/scenes/crowded.ini")), 1);
      EXPECT_EQ(lpScene->sprites.getCount(), 0);
      EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_NEW);
    } else {
      EXPECT_TRUE(player->aborted.empty());
      EXPECT_EQ(lpScene->nLoadState.load(), CSCENE_INSERTED);
      EXPECT_EQ(lpScene->sprites.getCount(), CSCENE_MAXSPRITES);
      EXPECT_NE(lpScene->findSpriteById(CSCENE_MAXSPRITES)->lpContainer, nullptr);
    }
    stop();
  }
}

// A scene loaded in the background is refused on its loader thread, and the
// game ends once the frame joins that loader.
TEST_F(SpriteLimit, ABackgroundLoadOverTheLimitEndsTheGameWhenJoined) {
  ASSERT_TRUE(start());
  writeGameFile("data/scenes/crowded.ini", "[scene]\n" + spriteSections(CSCENE_MAXSPRITES + 1));
  player->addSceneToLoadQueue("crowded", 1);
  player->updateLoadQueue();
  CScene *lpScene = player->findScene("crowded");
  ASSERT_NE(lpScene, nullptr);
  ASSERT_TRUE(waitForLoader(lpScene));
  EXPECT_TRUE(player->aborted.empty());
  player->updateLoadQueue();
  EXPECT_EQ(player->aborted, std::vector<std::string>{"data/scenes/crowded.ini"});
  EXPECT_EQ(log->count(tooManySpritesLine("data/scenes/crowded.ini")), 1);
  EXPECT_EQ(lpScene->lpLoaderThread, nullptr);
  EXPECT_EQ(lpScene->sprites.getCount(), 0);
  EXPECT_STREQ(player->persistentState().layerScene(1), "");
}

TEST_F(SceneFileTest, DamagedValuesAreBounded) {
  std::string longText(400, 'x');
  ASSERT_TRUE(parseWith("damaged",
                        "[sprite1]\nbrush=10\nid=123456789\nkeys=-4\nname=" + longText +
                            "\nusereventname=" + longText + "\ntextkerning=1e300\ntextvspacing=-1e300\n"
                            "[sprite2]\nbrush=10\nid=-2\nkeys=99999999\n"
                            "[sprite3]\nbrush=ff\nid=3\natlas1index=100000\natlas2index=-7\n",
                        "[brush1]\nid=10\n[brush2]\nid=ff\nframes=2000000000\n"
                        "[brush3]\nid=ee\nparticles=2000000000\n[brush4]\nid=ed\nparticles=4096\n"));
  CSprite *s = sprite(0xFFFFFFFFu);  // past 32 bits reads all ones
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nKeys, 0);
  EXPECT_EQ(strlen(s->szName), 99u);
  EXPECT_EQ(strlen(s->lpszUserEventNames[0]), 255u);
  EXPECT_EQ(s->fTextKerning, FLT_MAX);
  EXPECT_EQ(s->fTextLineSpacing, -FLT_MAX);

  CSprite *lpMany = sprite(0xFFFFFFFEu);  // a negative value is negated in 32 bits
  ASSERT_NE(lpMany, nullptr);
  EXPECT_EQ(lpMany->nKeys, CSPRITE_MAXKEYS);
  EXPECT_EQ(log->count("Game: sprite fffffffe has 99999999 keys, reading 4096"), 1);

  EXPECT_EQ(lpScene->lpBrushes[1].nFrames, K_UIIMAGE_MAXENTRIES / CBRUSH_SHAPES);
  EXPECT_EQ(log->count("Game: brush 000000ff has 2000000000 frames, reading 6553"), 1);
  // Each burst holds its particles in one array: the count is bounded.
  EXPECT_EQ(lpScene->lpBrushes[2].nParticles, CBRUSH_MAXPARTICLES);
  EXPECT_EQ(log->count("Game: brush 000000ee has 2000000000 particles, reading 4096"), 1);
  EXPECT_EQ(lpScene->lpBrushes[3].nParticles, 4096);
  EXPECT_EQ(log->count("particles, reading"), 1);
  CSprite *lpAtlas = sprite(3);
  EXPECT_EQ(lpAtlas->lpAtlasFrames[0].nAtlas, CSCENE_MAXATLASES - 1);
  EXPECT_EQ(lpAtlas->lpAtlasFrames[1].nAtlas, -1);
  EXPECT_EQ(lpScene->nAtlases, CSCENE_MAXATLASES);
  EXPECT_EQ(log->count("Game: sprite 00000003 names atlas 100000, reading 256"), 1);
  EXPECT_EQ(log->count("Game: sprite 00000003 names atlas -7, reading 0"), 1);
}

TEST(SceneFileKeys, HexadecimalReadsAsTheGamePlatformDoes) {
  struct {
    const char *lpszText;
    uint32_t nValue;
  } cases[] = {
      {"", 0},          {"zz", 0},           {"1f", 0x1f},           {"0x1F", 0x1f},     {"  +A", 0xa},
      {"-1", 0xFFFFFFFFu}, {"-2", 0xFFFFFFFEu}, {"FFFFFFFF", 0xFFFFFFFFu}, {"100000000", 0xFFFFFFFFu},
      {"-100000000", 0xFFFFFFFFu}, {"0x", 0},  {"12g4", 0x12},
  };
  for (const auto &c : cases) EXPECT_EQ(parseHex32(c.lpszText), c.nValue) << c.lpszText;
}

}  // namespace
