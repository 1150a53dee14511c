#ifndef CSCENELAYERS_H
#define CSCENELAYERS_H

#include <stdint.h>

#include "core/KList.h"

class CInsertedScene;
class CScene;
class CSprite;
class KGestureArea;
class KUIElement;

// The scenes shown in the layers and what places their containers under the
// UI root: the list of inserted scenes in insertion order, the child index
// of the first scene container, the scale every container takes, the
// cursor container of layer 99, and the gesture areas that let the player
// scroll and zoom the scenes of layers 0 and 1. Main thread only.
class CSceneLayers {
public:
  CSceneLayers();
  ~CSceneLayers();
  CSceneLayers(const CSceneLayers &) = delete;
  CSceneLayers &operator=(const CSceneLayers &) = delete;

  // Inserted scenes. A scene is listed once it is put into its layer and
  // until it is taken out; insertion order is the order of every walk.
  void addInserted(CScene *lpScene);
  void removeInserted(const CScene *lpScene);
  bool isInserted(const CScene *lpScene) const;
  int32_t insertedCount() const { return _insertedScenes.getCount(); }
  // The first inserted scene showing in the layer, or null.
  CScene *sceneInLayer(int32_t nLayer) const;
  // The scene flags of every inserted scene but this one: bits another scene
  // still shows neither appear nor go with it.
  uint32_t flagsBesides(const CScene *lpScene) const;

  // Scene containers stand at child index (base + layer) under the root.
  // The base is taken once the player's own elements are there.
  int32_t containerBaseIndex() const { return _nContainerBaseIndex; }
  void setContainerBaseIndex(int32_t nIndex) { _nContainerBaseIndex = nIndex; }
  float containerScaleX() const { return _fContainerScaleX; }
  float containerScaleY() const { return _fContainerScaleY; }
  // Every inserted scene's container to its place under the root, in layer
  // order, so that pointer dispatch and picking follow the layers.
  void sortContainers();

  // The cursor layer: cursor sprites and dragged sprites live in it.
  void openCursorContainer(float fWidth, float fHeight);
  void closeCursorContainer();
  KUIElement *cursorContainer() const { return _lpCursorContainer; }

  // Gesture areas, for layers 0 and 1 only (other layers are ignored). A
  // layer's area is made with the first scene it shows and driving that
  // scene's container; taking the scene out deletes it.
  void openGestureArea(int32_t nLayer, KUIElement *lpContainer, float fGameWidth, float fGameHeight);
  void closeGestureArea(int32_t nLayer);
  void closeGestureAreas();
  KGestureArea *gestureArea(int32_t nLayer) const;
  KUIElement *gestureContainer(int32_t nLayer) const;
  // The tick's step: each container follows its area's view, and an area
  // takes gestures unless a drag is pending or the pointer is over a sprite
  // of another layer or one without a state (one without a scene leaves the
  // area as it is).
  void applyGestureAreas(const CSprite *lpOverSprite, bool bDragPending);
  // Stops every gesture and the motion it left, for a screen that must not scroll.
  void putGestureAreasAtRest();

private:
  friend class CInsertedSceneWalk;
  // The first inserted scene listed after the node of that serial (0: the
  // first of all), with its serial in nSerial; null at the end.
  CScene *insertedAfter(uint64_t &nSerial) const;

  KList<CInsertedScene> _insertedScenes;
  int32_t _nContainerBaseIndex;
  float _fContainerScaleX, _fContainerScaleY;
  KUIElement *_lpCursorContainer;  // layer 99

  KGestureArea *_lpGestureArea[2];
  float _fGestureOriginX[2], _fGestureOriginY[2];
  float _fGestureWidth[2], _fGestureHeight[2];  // -1: the game size
  KUIElement *_lpGestureContainer[2];
  float _fGesturePanX[2], _fGesturePanY[2];
};

// A walk over the inserted scenes that survives any change made while a
// scene is visited: it keeps only the serial of the node it visited last,
// and the next visit is the first node listed after it (nodes join at the
// tail with rising serials). A scene taken out meanwhile is not visited, one
// put in meanwhile is. Walks nest freely. Main thread only.
class CInsertedSceneWalk {
public:
  explicit CInsertedSceneWalk(const CSceneLayers &layers) : _layers(layers), _nVisited(0) {}

  // The next inserted scene, or null at the end.
  CScene *next() { return _layers.insertedAfter(_nVisited); }

private:
  const CSceneLayers &_layers;
  uint64_t _nVisited;  // the serial of the node visited last (0: none)
};

#endif
