#include "ui/KManagedGraphicList.h"

int32_t KManagedGraphicList::getGraphicSequence(const char *, int32_t) { return 0; }
void KManagedGraphicList::uploadSequence(const char *, int32_t, KUIImage *, const char *, bool, bool, bool, double) {}
void KManagedGraphicList::releaseSequence(const char *, int32_t) {}
bool KManagedGraphicList::incrementName(char *) { return false; }
