#ifndef CUIRICHTEXT_H
#define CUIRICHTEXT_H

#include <stdint.h>

#include "ui/KUIRichText.h"

// The rich text of a font brush. Faces and pictures named in its markup are
// those of its own scene: a face is a brush of that name with a font, a
// picture the sprite "__texttag_<name>", drawn as its brush frame.
class CUIRichText : public KUIRichText {
public:
  explicit CUIRichText(KUIElement *lpParentElement) : KUIRichText(lpParentElement) {}
  // The brush's font, its "fontheight", and its "fontbaseline" as the line height.
  bool resolveFont(const char *lpszFace, KTextFace **lpFont, float *lpHeight, float *lpLineHeight) override;
  // The tag sprite's atlas page and frame rectangle (the frame clamped to the
  // brush's), standing on the text line at the brush's pivot, with its flips.
  bool resolveImage(const char *lpszName, int32_t nFrame, KGraphic **lpGraphic, float *lpSrcRect, float *lpHeight,
                    bool *lpFlipX, bool *lpFlipY) override;
};

#endif
