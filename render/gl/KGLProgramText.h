#ifndef KGLPROGRAMTEXT_H
#define KGLPROGRAMTEXT_H

// The text of an ARB fragment program, made ready for the driver without a
// context: a terminated copy, and the same program rewritten to sample
// rectangle textures.

#include <stddef.h>

#include <string>

// Most rewrites of one program: each adds two bytes.
const int kMaxRectangleRewrites = 64;

// The first nSize bytes of lpText (never read past them), cut at a zero
// byte, as a string.
std::string copyProgramText(const void *lpText, size_t nSize);

// Rewrites the text for the rectangle target, at most 64 times: each
// "sampler2D" (first) or else each "2D;" becomes "samplerRECT" or "RECT;".
// Answers the number of rewrites; the text changes only when it is not 0.
int rewriteForRectangleTextures(std::string &text);

#endif
