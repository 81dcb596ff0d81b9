// Node classes and managers of subsystems that are not built yet, reduced to what the document asks of them. Each
// answers "nothing" (no target, no selection, nothing to bake); tests derive from them to give answers.
#pragma once

#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/nodes/mapnode.h>

class CMapDoc;
class CMapWorld;
class IMapEditScope;

// Links the stand-in classes' element factories and class descriptors into any program that makes a document.
void LinkMapDocStandInClasses();
