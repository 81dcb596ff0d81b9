/*
 * Builds box solids as KeyValues blocks and turns them into meshes through a converter made afresh
 * for each test. A solid passed to Keep is freed in TearDown, so tests can use it until then
 * without deleting it.
 */
#include "solidtestsupport.h"

#include <mapdoclib/meshes/mapmesh.h>
#include <zmftozmap/solidboxes.h>

#include <cstdio>

KeyValues* SolidTestBox(const Vector& mins, const Vector& maxs, std::initializer_list<const char*> materials,
	const DispTestBlock_t* displacement)
{
	KeyValues* entity = new KeyValues("entity");
	char text[128];
	std::snprintf(text, sizeof(text), "%g %g %g", mins.x, mins.y, mins.z);
	entity->SetString("mins", text);
	std::snprintf(text, sizeof(text), "%g %g %g", maxs.x, maxs.y, maxs.z);
	entity->SetString("maxs", text);
	AddBoxSolidFromMinsMaxs(entity);
	KeyValues* solid = entity->FindKey("solid");
	// Detached first, because deleting the entity would delete the solid along with it.
	entity->RemoveSubKey(solid);
	entity->deleteThis();
	const char* const* material = materials.begin();
	KeyValues* top = nullptr;
	for (KeyValues* side = solid->GetFirstSubKey(); side; side = side->GetNextKey())
	{
		if (material != materials.end())
		{
			side->SetString("material", *material);
			// Stops on the last name, so {"a", "b"} gives a to the first side and b to the other
			// five.
			if (material + 1 != materials.end())
				++material;
		}
		top = side;
	}
	if (displacement && top)
		top->AddSubKey(DispTestBlockKeys(*displacement));
	return solid;
}

void ZmfSolidTest::SetUp()
{
	ZmfConverterTest::SetUp();
	m_pConverter = std::make_unique<CZMFtoZMAP>();
	m_pConverter->m_pDoc = NewDocument();
}

void ZmfSolidTest::TearDown()
{
	for (KeyValues* solid : m_Solids)
		solid->deleteThis();
	m_Solids.clear();
	m_pConverter.reset();
	// Puts back settings a test may have changed, so they don't reach the next one.
	SetMapMode(0);
	SetMergeInstances(true);
	ZmfConverterTest::TearDown();
}

KeyValues* ZmfSolidTest::Keep(KeyValues* solid)
{
	m_Solids.push_back(solid);
	return solid;
}

CMapMesh* ZmfSolidTest::AddSolid(KeyValues* solid, bool inEntity)
{
	CMapMesh* mesh = m_pConverter->ConstructSolid(solid, inEntity);
	if (mesh)
		m_pDoc->AddObject(mesh, m_pDoc->GetWorld());
	return mesh;
}

CUtlVector<CMapNode*> ZmfSolidTest::WorldMeshes()
{
	CUtlVector<CMapNode*> meshes;
	m_pDoc->GetWorld()->CollectDescendants(&meshes, "CMapMesh", 0, MAPNODE_ORDER_PARENT_FIRST);
	return meshes;
}
