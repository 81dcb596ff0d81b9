// The angle step that transforms of the group and the physics pin share.
#pragma once

#include <mapdoclib/nodes/mapnode.h>
#include <mathlib/vmatrix.h>

// With flag 0x40 a transform turns the node too: its angles become those the matrix gives (after its own rotation
// with flag 0x8), stored through the node core's setter so that nothing else moves.
inline void ApplyTransformedAngles(CMapNode* node, const VMatrix& m, int32 flags)
{
	if (!(flags & 0x40))
		return;
	matrix3x4_t rotation;
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 4; ++c)
			rotation[r][c] = m[r][c];
	}
	QAngle angles;
	node->ComputeTransformedAngles(angles, rotation, (flags & 0x8) != 0);
	node->CMapNode::SetAngles(angles);
}
