#ifndef CSERIALREGISTRY_H
#define CSERIALREGISTRY_H

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>

// Objects found again by a serial number: what is kept across a script, an
// action or a frame keeps the serial and resolves it at each use, which
// answers null once the object is gone. A serial still in use is never given
// again (they wrap only after four billion). One registry per type; main
// thread only. The map is made once and never freed, so that objects freed
// at exit still find it.
template <class T> class CSerialRegistry {
public:
  static uint32_t add(T *lpObject) {
    auto &registry = map();
    do {
      _nLastSerial++;
    } while (!_nLastSerial || registry.count(_nLastSerial));
    registry[_nLastSerial] = lpObject;
    return _nLastSerial;
  }
  static T *find(uint32_t nSerial) {
    if (!nSerial) return nullptr;
    auto &registry = map();
    auto it = registry.find(nSerial);
    return it == registry.end() ? nullptr : it->second;
  }
  static void remove(uint32_t nSerial) { map().erase(nSerial); }
  static size_t count() { return map().size(); }

private:
  static std::unordered_map<uint32_t, T *> &map() {
    static auto *lpMap = new std::unordered_map<uint32_t, T *>();
    return *lpMap;
  }
  static inline uint32_t _nLastSerial = 0;
};

#endif
