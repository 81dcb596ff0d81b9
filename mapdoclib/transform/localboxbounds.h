// The own boxes of a node whose extent is a box in its local space (boxes, locators).
#pragma once

#include <mapdoclib/nodes/mapatom.h>
#include <mathlib/boundingbox.h>
#include <mathlib/matrix3x4.h>

// local = the box; world = the box carried through the unscaled local matrix (origin and angles).
inline void SetOwnBoundsFromLocalBox(const CMapPoint& node, const Vector& mins, const Vector& maxs,
	BoundingBox_t& world, BoundingBox_t& local)
{
	local.Init(mins, maxs);
	matrix3x4_t m;
	node.GetLocalMatrix(m);
	Vector worldMins, worldMaxs;
	TransformAABB(m, mins, maxs, worldMins, worldMaxs);
	world.Init(worldMins, worldMaxs);
}
