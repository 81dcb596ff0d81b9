// The root element of the map a node belongs to, also for the maps prefabs load below the document's world.
#pragma once

class CMapNode;
class CMapRootElement;

// A prefab's map hangs below the document's world, yet its nodes answer no root element of their own: its root is the
// one of the world's file that names the world as "world". Null when neither is found.
CMapRootElement* RootElementOfNodesMap(CMapNode* node);
