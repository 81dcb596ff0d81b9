// Water brushes of the compiled map and func_water entities around water meshes.
#include <zmftozmap/solidwater.h>
#include <zmftozmap/zmftozmap.h>

#include "compiledfaces.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>

#include <unordered_set>

namespace
{
// The list keeps the order in which the faces name the brushes; the set answers "seen already" for each of them,
// which a search of the list would make grow with the square of the brushes.
void AddWaterBrushOnce(CUtlVector<int32>& list, std::unordered_set<int32>& seen, int32 brush)
{
	if (seen.insert(brush).second)
		list.AddToTail(brush);
}
} // namespace

void CollectWaterBrushIndices(const CompiledFaceBrushes_t* faces, int faceCount, const int32* faceBrushList,
	int faceBrushListCount, SolidWaterTest_t isWater, void* context, CUtlVector<int32>& brushes)
{
	brushes.RemoveAll();
	if (!faces || !isWater)
		return;
	std::unordered_set<int32> seen;
	for (int i = 0; i < faceCount; ++i)
	{
		const CompiledFaceBrushes_t& face = faces[i];
		if (face.m_nBrushCount <= 0 || !face.m_pMaterial || !isWater(face.m_pMaterial, context))
			continue;
		if (face.m_nBrushCount == 1)
		{
			AddWaterBrushOnce(brushes, seen, face.m_nFirst);
			continue;
		}
		if (!faceBrushList || face.m_nFirst < 0 || face.m_nFirst > faceBrushListCount - face.m_nBrushCount)
			continue;
		for (int k = 0; k < face.m_nBrushCount; ++k)
			AddWaterBrushOnce(brushes, seen, faceBrushList[face.m_nFirst + k]);
	}
}

int WrapWaterMeshesInEntities(CMapDoc* doc, SolidWaterTest_t isWater, void* context)
{
	CMapWorld* world = doc ? doc->GetWorld() : nullptr;
	if (!world || !isWater)
		return 0;
	CUtlVector<CMapNode*> meshes;
	world->CollectDescendants(&meshes, "CMapMesh", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
	int made = 0;
	for (CMapNode* node : meshes)
	{
		CMapMesh* mesh = dynamic_cast<CMapMesh*>(node);
		if (!mesh || mesh->GetOwningEntity())
			continue;
		CUtlVector<CUtlString> materials;
		mesh->GetMaterialNames(&materials);
		bool water = false;
		for (const CUtlString& material : materials)
		{
			if (isWater(material.Get(), context))
			{
				water = true;
				break;
			}
		}
		if (!water)
			continue;
		CMapEntity* entity = CMapEntity::CreateNode(doc->GetFileId(), nullptr, __FILE__, __LINE__);
		if (!entity)
			continue;
		entity->SetOrigin(mesh->GetOrigin());
		entity->SetClassName("func_water", false);
		doc->AddObject(entity, mesh->GetParent());
		entity->AddChild(mesh);
		++made;
	}
	return made;
}

void CZMFtoZMAP::CollectWaterBrushes(const CompiledFaceBrushes_t* faces, int faceCount, const int32* faceBrushList,
	int faceBrushListCount)
{
	// The old material's shader decides: "materials/" + name + ".zmt" with the root "Water".
	CollectWaterBrushIndices(
		faces, faceCount, faceBrushList, faceBrushListCount,
		[](const char* material, void* context) {
			return static_cast<CZMFtoZMAP*>(context)->IsOldMaterialShader(material, "Water");
		},
		this, m_WaterBrushes);
}

void CZMFtoZMAP::CreateFuncWaterEntities()
{
	WrapWaterMeshesInEntities(
		m_pDoc, [](const char* material, void*) { return IsLegacyWaterMaterial(material); }, nullptr);
}
