// Water in converted maps: the compiled map's water brushes, whose faces the compiled-face import drops, and the
// func_water entities made around world meshes with a water material.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CMapDoc;

// One compiled face as the water-brush collection reads it: its old material name and its brushes. With one brush
// m_nFirst is the brush index itself; with more it is the first entry of the face-brush list.
struct CompiledFaceBrushes_t
{
	const char* m_pMaterial = nullptr;
	int32 m_nBrushCount = 0;
	int32 m_nFirst = 0;
};

// Tells whether a material is water.
using SolidWaterTest_t = bool (*)(const char* material, void* context);

// Empties brushes, then adds each brush of every face whose material passes the test, once, in face order. A run of
// the face-brush list that does not lie inside it adds nothing.
void CollectWaterBrushIndices(const CompiledFaceBrushes_t* faces, int faceCount, const int32* faceBrushList,
	int faceBrushListCount, SolidWaterTest_t isWater, void* context, CUtlVector<int32>& brushes);

// Moves every mesh below the document's world that lies outside any entity and has a face material passing the test
// under a new func_water entity at the mesh's origin, beside which the mesh was. Returns the number of entities made.
int WrapWaterMeshesInEntities(CMapDoc* doc, SolidWaterTest_t isWater, void* context);
