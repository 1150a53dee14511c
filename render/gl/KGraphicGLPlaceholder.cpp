/*
 * Keeps each graphic in a shared list from construction until destruction.
 */
#include "render/gl/KGraphicGL.h"

KInstanceList<KGraphicGL> KGraphicGL::_instances;

KGraphicGL::KGraphicGL() { _instances.add(this); }

KGraphicGL::~KGraphicGL() { _instances.remove(this); }
