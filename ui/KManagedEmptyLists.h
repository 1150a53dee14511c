#ifndef KMANAGEDEMPTYLISTS_H
#define KMANAGEDEMPTYLISTS_H

#include "ui/KManagedList.h"

// Caches the game keeps for bitmap fonts, samples, shaders and models. They
// have the common shape and stay empty: nothing in the engine fills them yet.
class KManagedBitmapFont : public KManagedEntry {
public:
  using KManagedEntry::KManagedEntry;
};
class KManagedBitmapFontList : public KManagedList<KManagedBitmapFont> {};

class KManagedSample : public KManagedEntry {
public:
  using KManagedEntry::KManagedEntry;
};
class KManagedSampleList : public KManagedList<KManagedSample> {};

class KManagedShader : public KManagedEntry {
public:
  using KManagedEntry::KManagedEntry;
};
class KManagedShaderList : public KManagedList<KManagedShader> {};

class KManagedModel : public KManagedEntry {
public:
  using KManagedEntry::KManagedEntry;
};
class KManagedModelList : public KManagedList<KManagedModel> {};

#endif
