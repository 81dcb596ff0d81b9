// What the static-prop target reads and writes of a model and its model helper, in one place: the model's lit draws
// and their geometry, and the placement's per-instance override streams.
#pragma once

#include <mapdoclib/nodes/mapinstancepath.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/modellib/model.h>

class CLatticeDeformer;
class CMapNode;
class CModelHelper;
struct matrix3x4_t;

// The vertex stream the baked per-vertex lighting is written to and read from.
inline constexpr char kLightingStream[] = "PerVertexLighting";

// One draw of a model that takes baked lighting.
struct BakedLightingModelDraw_t
{
	int32 m_nMesh = 0;
	int32 m_nDraw = 0;
	int32 m_nVertexCount = 0;
};

// The entity's model helper: depth first the first one under each of its children in order (visible children only
// with flag 1), else the first of its own helpers; null when none.
CModelHelper* FindBakedLightingModelHelper(const CMapNode* node, int32 flags);
// The draws that take per-vertex lighting, in render-mesh and record order; none when the model's "prop_data" says
// "bakelighting" false.
void CollectBakedLightingModelDraws(const CModelAccess* model, CUtlVector<BakedLightingModelDraw_t>* out);
// The lit draws' vertices placed by transform and bent by the deformer; indices (when given) name them.
void GatherBakedLightingModelGeometry(const CModelAccess* model, const matrix3x4_t& transform,
	const CLatticeDeformer* deformer, CUtlVector<int32>* indices, CUtlVector<Vector>* positions,
	CUtlVector<Vector>* normals);
// The draw's lighting as four half floats per vertex in the placement's override data under "PerVertexLighting";
// the helper's render data is marked dirty.
void StoreBakedLightingInstanceStream(CModelHelper* helper, const CMapNodeIdPath& idPath,
	const BakedLightingModelDraw_t& draw, const Vector4D* values);
// Drops the named stream of the draw from the placement's override data.
void RemoveBakedLightingInstanceStream(CModelHelper* helper, const CMapNodeIdPath& idPath,
	const BakedLightingModelDraw_t& draw, const char* name);
