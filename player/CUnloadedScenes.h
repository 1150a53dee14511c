#ifndef CUNLOADEDSCENES_H
#define CUNLOADEDSCENES_H

#include <map>
#include <memory>
#include <string>
#include <vector>

class CPostedCall;
class CScene;

// What the player keeps of each scene it unloaded, by name, until the scene
// is parsed again: the folder it was asked for in, and the calls posted to
// it, which wait in order for its next update in a layer, as they would
// have on the scene itself. Main thread only, as posted calls are.
class CUnloadedScenes {
public:
  CUnloadedScenes();
  ~CUnloadedScenes();
  CUnloadedScenes(const CUnloadedScenes &) = delete;
  CUnloadedScenes &operator=(const CUnloadedScenes &) = delete;

  // Takes the posted calls of a scene being unloaded and notes its folder.
  void keep(CScene *lpScene);
  // Hands a new object of a kept name the calls kept for it, in order, and
  // forgets the name.
  void giveBack(CScene *lpScene);
  // Appends a call for the unloaded scene of the name, as many as a scene
  // keeps waiting; false when no scene of that name was unloaded.
  bool post(const char *lpszName, const char *lpszFunction, const char *lpszArgument);
  // The name as the unloaded scene was asked for, its folder first; the
  // name alone when none of it was unloaded.
  std::string request(const char *lpszName) const;
  // Forgets every scene, its calls freed (the game's end).
  void clear();

private:
  struct Kept {
    std::string folder;
    std::vector<std::unique_ptr<CPostedCall>> calls;
  };
  std::map<std::string, Kept> _scenes;  // by lower-case scene name
};

#endif
