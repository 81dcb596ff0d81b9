// Water brushes of the compiled map and func_water entities around water meshes.
#include <zmftozmap/solidwater.h>
#include <zmftozmap/zmftozmap.h>

#include "solidpendingservices.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>

namespace
{
void AddWaterBrushOnce(CUtlVector<int32>& list, int32 brush)
{
	if (list.Find(brush) < 0)
		list.AddToTail(brush);
}
} // namespace

void CZMFtoZMAP::CollectWaterBrushes(const CompiledFaceBrushes_t* faces, int faceCount, const int32* faceBrushList,
	int faceBrushListCount)
{
	m_WaterBrushes.RemoveAll();
	if (!faces || faceCount <= 0)
		return;
	for (int i = 0; i < faceCount; ++i)
	{
		const CompiledFaceBrushes_t& face = faces[i];
		if (face.m_nBrushCount <= 0 || !face.m_pMaterial ||
			!ZmfSolidPending::IsOldMaterialShader(*this, face.m_pMaterial, "Water"))
			continue;
		if (face.m_nBrushCount == 1)
		{
			AddWaterBrushOnce(m_WaterBrushes, face.m_nFirst);
			continue;
		}
		// The face's run of the face-brush list must lie inside it.
		if (!faceBrushList || face.m_nFirst < 0 || face.m_nFirst > faceBrushListCount - face.m_nBrushCount)
			continue;
		for (int k = 0; k < face.m_nBrushCount; ++k)
			AddWaterBrushOnce(m_WaterBrushes, faceBrushList[face.m_nFirst + k]);
	}
}

void CZMFtoZMAP::CreateFuncWaterEntities()
{
	CMapWorld* world = m_pDoc ? m_pDoc->GetWorld() : nullptr;
	if (!world)
		return;
	CUtlVector<CMapNode*> meshes;
	world->CollectDescendants(&meshes, "CMapMesh", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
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
			if (ZmfSolidPending::IsLegacyWaterMaterial(material.Get()))
			{
				water = true;
				break;
			}
		}
		if (!water)
			continue;
		CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		if (!entity)
			continue;
		entity->SetOrigin(mesh->GetOrigin());
		entity->SetClassName("func_water", false);
		m_pDoc->AddObject(entity, mesh->GetParent());
		entity->AddChild(mesh);
	}
}
