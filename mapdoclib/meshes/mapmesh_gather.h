// Handing a mesh's triangles to a geometry query of the document: corner positions in world space, and on request
// corner normals, per-corner paint and texture values and one material per triangle.
#pragma once

#include <mapdoclib/meshes/mapmeshbase.h>
#include <toolrenderutils/toolmaterials.h>

struct matrix3x4_t;
class CLatticeDeformer;
class CDravikPolyMesh;

// Flag bits a mesh reads from a geometry query (the query uses others).
enum MapMeshGatherFlags_t : uint32
{
	MAPMESH_GATHER_CONTRIBUTES = 0x1,
	MAPMESH_GATHER_NO_CULLING = 0x8,
	MAPMESH_GATHER_SKIP_TOOL_MATERIALS = 0x10,
	MAPMESH_GATHER_SKIP_NONSOLID = 0x20,
	MAPMESH_GATHER_UNTRANSFORMED = 0x40,
};

// The box a document geometry query gathers in (the recursive gather of the node tree hands it down).
struct MapGeometryQuery_t
{
	Vector m_vMins;
	Vector m_vMaxs;
};

// Appends three corners per kept triangle (and their normals, corner records, one material per triangle when those
// lists are given). Without MAPMESH_GATHER_CONTRIBUTES nothing is gathered.
void GatherEditorMeshGeometry(const CDravikPolyMesh& mesh, const Vector& queryMins, const Vector& queryMaxs, uint32 nFlags,
	const matrix3x4_t& matrix, const CLatticeDeformer* pDeformer, CUtlVector<Vector>& positions,
	CUtlVector<Vector>* pNormals, CUtlVector<GatheredCornerData_t>* pCornerData, CUtlVector<CMaterialHandle>* pMaterials);
