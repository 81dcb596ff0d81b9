// CPU skinning of a render mesh's triangle-data vertices: each bone of the mesh's own table is posed through the
// model's bone table for the mesh and its model-to-bone matrix, and every vertex blends its influences.
#pragma once

#include <toolrenderutils/modellib/posetransform.h>

#include <mathlib/matrix3x4.h>

class CModel;
class CRenderMesh;
struct MeshBone_t;
struct MeshTriangleVertex_t;

// Up to this many bone matrices are built on the stack; more go to the heap.
constexpr int kSkinningStackBones = 64;

// What skinning reads of a mesh: its bones (each with its model-to-bone matrix) and how many influences a vertex has
// (below 5: the first four of its eight slots).
struct MeshSkinningInfo_t
{
	const MeshBone_t* m_pBones = nullptr;
	int32 m_nBoneCount = 0;
	int32 m_nBonesPerVertex = 4;
};
MeshSkinningInfo_t GetMeshSkinningInfo(const CRenderMesh& mesh);

// The vertex loop runs four lanes at a time, or eight where the processor has them (the default); both give the
// same results to the bit. Answers the lanes now used (eight only where the processor has them).
enum SkinningLanes_t
{
	SKINNING_LANES_FOUR = 0,
	SKINNING_LANES_EIGHT = 1,
};
SkinningLanes_t SetSkinningLanes(SkinningLanes_t lanes);

// One world-space position per vertex, and one normal (not renormalised) when normals is given. Without bones in
// the skinning information, or without bone transforms, the vertices are only placed by the world transform.
// Otherwise a vertex is world x sum of weight x (bone matrix x position) over its influences, bone matrix = pose of
// the model bone (rotation and position, the rotation scaled unless the scale is 1) x the mesh bone's stored
// matrix. bones holds one model-space transform per bone of the model. Outside data: an influence naming a bone
// outside the mesh's table, or a mesh bone the model's table for the mesh does not map to a model bone, adds
// nothing.
void SkinMeshPositions(const CModel& model, const matrix3x4_t& world, int32 meshIndex,
	const MeshTriangleVertex_t* vertices, int32 vertexCount, const MeshSkinningInfo_t& skinning,
	const PoseTransform_t* bones, Vector* positions, Vector* normals = nullptr);
