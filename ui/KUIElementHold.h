#ifndef KUIELEMENTHOLD_H
#define KUIELEMENTHOLD_H

// Keeps the memory of elements deleted meanwhile readable for its lifetime,
// like a dispatch bracket but without its tree update: the script calls that
// run outside a bracket use it to notice that their element went away.
class KUIElementHold {
public:
  KUIElementHold();
  ~KUIElementHold();
  KUIElementHold(const KUIElementHold &) = delete;
  KUIElementHold &operator=(const KUIElementHold &) = delete;
};

#endif
