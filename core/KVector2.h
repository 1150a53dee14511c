#ifndef KVECTOR2_H
#define KVECTOR2_H

// A pair of floats: a position, an offset, an anchor or a quad corner.
struct KVector2 {
  float x;
  float y;
};

#endif
