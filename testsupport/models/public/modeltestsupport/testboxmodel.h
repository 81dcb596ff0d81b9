// A box as a model with CPU triangles: one render mesh whose triangle data are the twelve triangles of the box's
// faces (normals outward), so that the ray-trace data and the posed hit test of model instances see the box itself.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <mathlib/vector.h>

class CModel;
class CModelBuilder;

namespace modeltest
{
// Adds the box's render mesh (named "box", every mesh group, LOD mask 1) with the material (one reference taken).
void FillTestBoxModelRecord(CModelBuilder& record, const Vector& mins, const Vector& maxs, ResourceHandle_t material);
class CScopedToolMeshSystem;
// The box made by the mesh system, which keeps it while it lives; its model data, to serve under the name.
const CModel* CreateTestBoxModel(CScopedToolMeshSystem& meshes, const char* name, const Vector& mins,
	const Vector& maxs, ResourceHandle_t material);
} // namespace modeltest
