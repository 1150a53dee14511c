#ifndef CSCENENAMEKEY_H
#define CSCENENAMEKEY_H

#include <string>

#include "core/KAsciiText.h"

// The key a scene's name is kept under where the player keeps something by
// name: lower case, as names match whatever their case.
inline std::string sceneNameKey(const char *lpszName) {
  std::string key = lpszName ? lpszName : "";
  for (char &c : key) c = kAsciiLower(c);
  return key;
}

#endif
