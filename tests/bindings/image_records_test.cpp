// The frame and visual records: fresh values, conversions of every field
// kind, copies against borrowed pointers, and the exact messages.
#include <string>

#include "lua.h"
#include "tests/bindings/bindings_test_support.h"
#include "ui/KUIImage.h"

namespace {

// The fixture adds nothing to BindingTest, so a record lives only as long as a script global or a
// value read from it holds it.
class ImageRecordsTest : public BindingTest {};

// The cases share one Lua state and run in order: the first creates f and the later ones read and
// change it, so moving a case can change another's result. Refusals come in two wordings: a wrong
// Lua type names the bare field, as in bXFlip, while a userdata of another class names the
// accessor, as in KUIImageFrame_bXFlip_get.
TEST_F(ImageRecordsTest, FrameRecordFields) {
  // Numbers are cut toward zero for whole-number fields, so 7.9 becomes 7 and -7.9 becomes -7, and
  // numeric text such as '12' is taken as a number. The angle passes through a float, so 0.1 comes
  // back close to 0.1 but not equal to it. The setter called with nil as its record raises no
  // error.
  expectCases({
      {"f = KUIImageFrame() return f.lpGraphic, f.lpHitMask, f.lpBounds, f.lpMaskGraphic, f.nHitMaskWidth, f.fQuadSrcZAngle, "
       "f.bXFlip, f.bDoNotFreeBounds",
       "ok: nil, nil, nil, nil, 0, 0, false, false"},
      {"f.nHitMaskWidth = 7.9 f.nHitMaskHeight = -7.9 return f.nHitMaskWidth, f.nHitMaskHeight", "ok: 7, -7"},
      {"f.nHitMaskWidth = '12' return f.nHitMaskWidth", "ok: 12"},
      {"f.fQuadSrcZAngle = 0.1 return f.fQuadSrcZAngle == 0.1, math.abs(f.fQuadSrcZAngle - 0.1) < 1e-7", "ok: false, true"},
      {"local a, b = f.rcSrcCoord, f.rcSrcCoord return swig_type(a), rawequal(a, b)", "ok: KRectangle *, false"},
      {"f.bXFlip = true f.lpGraphic = nil return f.bXFlip, f.lpGraphic", "ok: true, nil"},
      {"f.bXFlip = 1", "Error in bXFlip (arg 2), expected 'bool' got 'number'"},
      {"f.rcSrcCoord = nil", "Error in rcSrcCoord (arg 2), expected 'KRectangle' got 'nil'"},
      {"f.rcOpaque = f.vDstOffset",
       "Error in KUIImageFrame_rcOpaque_set (arg 2), expected 'KRectangle *' got 'KVector2 *'"},
      {"f.nHitMaskWidth = {}", "Error in nHitMaskWidth (arg 2), expected 'long' got 'table'"},
      {"f.fXStretch = 1", "Error in fXStretch (arg 2), expected 'float [2]' got 'number'"},
      {"f.vQuadSrcCoord = f.fXStretch",
       "Error in KUIImageFrame_vQuadSrcCoord_set (arg 2), expected 'KVector2 *' got 'float *'"},
      {"f.lpBounds = 'x'", "Error in lpBounds (arg 2), expected 'KUIBounds *' got 'string'"},
      {"f.lpHitMask = KUIElement_getRootElement()",
       "Error in KUIImageFrame_lpHitMask_set (arg 2), expected 'unsigned char *' got 'KUIElement *'"},
      {"return KUIImageFrame(1)", "Error in KUIImageFrame::KUIImageFrame expected 0..0 args, got 1"},
      {"return getmetatable(f)['.get'].bXFlip(KUIImageVisual())",
       "Error in KUIImageFrame_bXFlip_get (arg 1), expected 'KUIImageFrame *' got 'KUIImageVisual *'"},
      {"return getmetatable(f)['.get'].bXFlip(3)", "Error in bXFlip (arg 1), expected 'KUIImageFrame *' got 'number'"},
      {"return getmetatable(f)['.get'].bXFlip(f, 1)", "Error in bXFlip expected 1..1 args, got 2"},
      {"getmetatable(f)['.set'].bXFlip(nil, true)", "ok"},
      // An array is assigned by copy, nil stores nothing.
      {"f.fXStretch = nil f.vQuadDstCoord = nil return swig_type(f.fXStretch), swig_type(f.vQuadDstCoord)",
       "ok: float *, KVector2 *"},
  });
  KUIImageFrame *lpFirst = objectOf<KUIImageFrame>("f");
  ASSERT_EQ(runLua(L, "g = KUIImageFrame()"), "ok");
  KUIImageFrame *lpSecond = objectOf<KUIImageFrame>("g");
  // Each element gets values of its own: element 0 is (1, 10) and element 3 is (4, 13), so the
  // checks below can tell which element landed where.
  for (int i = 0; i < 4; i++) lpSecond->vQuadDstCoord[i] = KVector2{i + 1.0f, i + 10.0f};
  lpSecond->fYStretch[0] = 3;
  lpSecond->fYStretch[1] = 4;
  lpSecond->vDstOffset = KVector2{5, 6};
  ASSERT_EQ(runLua(L, "f.vQuadDstCoord = g.vQuadDstCoord f.fXStretch = g.fYStretch f.vQuadSrcCoord = g.vDstOffset "
                      "f.vNormalizedQuadSrcCenter = g.vDstOffset"),
            "ok");
  // Changing the source after the assignment shows whether f holds a copy: its element 3 must
  // still read 4 and not 99.
  lpSecond->vQuadDstCoord[3] = KVector2{99, 99};
  EXPECT_EQ(lpFirst->vQuadDstCoord[3].x, 4);
  EXPECT_EQ(lpFirst->vQuadDstCoord[0].y, 10);
  EXPECT_EQ(lpFirst->fXStretch[1], 4);
  // A value of one vector copies one element.
  EXPECT_EQ(lpFirst->vQuadSrcCoord[0].x, 5);
  // The source was a single vector, so the second element keeps the zero of a fresh record instead
  // of whatever follows vDstOffset in g.
  EXPECT_EQ(lpFirst->vQuadSrcCoord[1].x, 0);
  EXPECT_EQ(lpFirst->vNormalizedQuadSrcCenter.y, 6);
  // A pointer read from a record keeps its record alive.
  EXPECT_EQ(runLua(L, "local p = g.fXStretch g = nil collectgarbage() f.fYStretch = p return swig_type(p)"), "ok: float *");
  // Neither lpFirst nor lpSecond may be used from here on, since the script has now let go of both
  // records.
  ASSERT_EQ(runLua(L, "f = nil collectgarbage()"), "ok");
}

TEST_F(ImageRecordsTest, VisualRecordFields) {
  // The name field keeps 99 characters and a terminator: 150 letters are cut to 99, while 99 fit
  // whole. Nil empties it and the number 12 is stored as text. 0.1 survives unchanged in
  // fFrameDuration, a double, but not in fCrossBlendFactor.
  expectCases({
      {"v = KUIImageVisual() return v.bInUse, v.szVisualName, v.nStartFrameIdx, v.fFrameDuration, v.bTriggerReached",
       "ok: false, , 0, 0, false"},
      {"v.szVisualName = string.rep('a', 150) return #v.szVisualName", "ok: 99"},
      {"v.szVisualName = string.rep('b', 99) return v.szVisualName == string.rep('b', 99)", "ok: true"},
      {"v.szVisualName = nil return v.szVisualName", "ok: "},
      {"v.szVisualName = 12 return v.szVisualName", "ok: 12"},
      {"v.fFrameDuration = 0.1 v.fCrossBlendFactor = 0.1 return v.fFrameDuration == 0.1, v.fCrossBlendFactor == 0.1",
       "ok: true, false"},
      {"v.nEndFrameIdx = -2.5 v.fCurFrameMillis = '-3.5' return v.nEndFrameIdx, v.fCurFrameMillis", "ok: -2, -3.5"},
      {"v.szVisualName = {}", "Error in szVisualName (arg 2), expected 'char [100]' got 'table'"},
      {"v.bLoops = nil", "Error in bLoops (arg 2), expected 'bool' got 'nil'"},
      {"v.fFrameDuration = 'x'", "Error in fFrameDuration (arg 2), expected 'double' got 'string'"},
      {"getmetatable(v)['.set'].bLoops(KUIImageFrame(), true)",
       "Error in KUIImageVisual_bLoops_set (arg 1), expected 'KUIImageVisual *' got 'KUIImageFrame *'"},
      {"return KUIImageVisual(nil)", "Error in KUIImageVisual::KUIImageVisual expected 0..0 args, got 1"},
  });
  KUIImageVisual *lpVisual = objectOf<KUIImageVisual>("v");
  // The last name stored was 12. The later attempt to assign a table failed and must have left it
  // alone, so the text is '1', '2' and a terminator at index 2.
  EXPECT_EQ(lpVisual->szVisualName[0], '1');
  EXPECT_EQ(lpVisual->szVisualName[2], 0);
  // An earlier case filled the name to its full 99 characters, so the final byte is the one a copy
  // without a limit would have overwritten.
  EXPECT_EQ(lpVisual->szVisualName[K_UIIMAGE_MAXVISUALNAMELEN - 1], 0);
  ASSERT_EQ(runLua(L, "v = nil collectgarbage()"), "ok");
}

}  // namespace
