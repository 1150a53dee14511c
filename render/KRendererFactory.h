#ifndef KRENDERERFACTORY_H
#define KRENDERERFACTORY_H

// Registers every back end with KQEL's renderer factories: the game calls it
// once before it asks for its window. Only the game's program and tests see
// this table; everything else makes its objects through KQEL.
void kRegisterRenderers();

#endif
