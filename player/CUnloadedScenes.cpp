/*
 * Keeps posted calls alive between a scene's unloading and its next parse. keep moves them out of
 * the scene, post adds more, and giveBack moves them all into the new object, so each call has one
 * owner at a time.
 */
#include "player/CUnloadedScenes.h"

#include "player/CScene.h"
#include "player/CSceneNameKey.h"

CUnloadedScenes::CUnloadedScenes() = default;

CUnloadedScenes::~CUnloadedScenes() = default;

void CUnloadedScenes::keep(CScene *lpScene) {
  if (!lpScene->szName[0]) return;
  // A name kept twice shares one entry: the folder is replaced, the calls are appended.
  Kept &kept = _scenes[sceneNameKey(lpScene->szName)];
  kept.folder = lpScene->szFolder;
  while (CPostedCall *lpCall = lpScene->postedCalls.getHead()) {
    lpScene->postedCalls.remove(lpCall);
    kept.calls.emplace_back(lpCall);
  }
}

void CUnloadedScenes::giveBack(CScene *lpScene) {
  auto found = _scenes.find(sceneNameKey(lpScene->szName));
  if (found == _scenes.end()) return;
  for (std::unique_ptr<CPostedCall> &lpCall : found->second.calls) lpScene->postedCalls.addToTail(lpCall.release());
  _scenes.erase(found);
}

bool CUnloadedScenes::post(const char *lpszName, const char *lpszFunction, const char *lpszArgument) {
  auto found = _scenes.find(sceneNameKey(lpszName));
  if (found == _scenes.end() || !lpszFunction) return false;
  // Still true when the call is dropped for want of room: the scene is known.
  if (!CPostedCall::isKept(lpszName, (int32_t)found->second.calls.size())) return true;
  found->second.calls.emplace_back(new CPostedCall(lpszFunction, lpszArgument));
  return true;
}

std::string CUnloadedScenes::request(const char *lpszName) const {
  auto found = _scenes.find(sceneNameKey(lpszName));
  // Joined with no separator: "a/" and "b" give "a/b".
  return (found == _scenes.end() ? std::string() : found->second.folder) + (lpszName ? lpszName : "");
}

void CUnloadedScenes::clear() { _scenes.clear(); }
