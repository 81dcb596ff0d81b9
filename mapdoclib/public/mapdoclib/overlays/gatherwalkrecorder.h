// A recorded gather walk: the geometry walk of the map nodes (CMapNode::GatherGeometryRecursive) run once with its leaf
// calls handed to a recorder instead of the nodes, so several queries over an unchanged tree can replay them rather
// than walk every node again.
#pragma once

#include <plinth0/platform.h>

class CMapNode;
struct matrix3x4_t;

// Takes the leaf calls of a recorded walk: the node whose GatherGeometry the walk would call, with the matrix and the
// deformer it would hand it, in the walk's order.
class IMapGatherRecorder
{
public:
	virtual void RecordGatherStep(CMapNode* node, const matrix3x4_t& matrix, const void* deformer) = 0;

protected:
	~IMapGatherRecorder() = default;
};

// The gather walk from root with these flags (no instance transform above root), recorded on the calling thread.
// Calling GatherGeometry on each recorded node with its matrix and deformer gathers what the walk itself would, in the
// same order, as long as the tree, its visibility and its placements stay as they were.
void RecordMapGatherWalk(CMapNode* root, int32 flags, IMapGatherRecorder* recorder);
