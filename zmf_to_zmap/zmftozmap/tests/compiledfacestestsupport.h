// Compiled maps for the converter's tests: written by the test-support writer, loaded into the reader, unloaded
// after each test, with the material caches of the run forgotten.
#pragma once

#include "zmftozmaptestsupport.h"

#include "../compiledfaces.h"

#include <bsptestsupport/compiledmapwriter.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <quarn1_bsplib/compiledmapreader.h>

#include <string>
#include <vector>

class ZmfCompiledMapTest : public ZmfConverterTest
{
protected:
	void SetUp() override
	{
		ZmfConverterTest::SetUp();
		ClearCompiledMaterialCaches();
		g_CurrentMapName = "town_x";
	}
	void TearDown() override
	{
		CompiledMapReader::UnloadCompiledMap();
		ClearCompiledMaterialCaches();
		g_CurrentMapName = "";
		ZmfConverterTest::TearDown();
	}

	void LoadCompiledMap(const bsptest::CCompiledMapWriter& writer)
	{
		const std::string bytes = writer.Build();
		ASSERT_TRUE(CompiledMapReader::LoadCompiledMapFromMemory(bytes.data(), static_cast<int64>(bytes.size()),
		                                                         "town_x.bsp", "brix"));
	}

	// A 64 x 64 square in the plane z, its corners from (x, y).
	static bsptest::FaceDesc_t Square(float x, float y, float z, const char* material, std::vector<int> brushes = {})
	{
		bsptest::FaceDesc_t face;
		face.m_Points = {{x, y, z}, {x + 64, y, z}, {x + 64, y + 64, z}, {x, y + 64, z}};
		face.m_pMaterial = material;
		face.m_Brushes = std::move(brushes);
		return face;
	}

	static std::vector<CMapMesh*> MeshesUnder(CMapNode* parent)
	{
		std::vector<CMapMesh*> meshes;
		for (int32 i = 0; i < parent->GetChildCount(); ++i)
			if (CMapMesh* mesh = dynamic_cast<CMapMesh*>(parent->GetChild(i)))
				meshes.push_back(mesh);
		return meshes;
	}

	static int FaceCountOf(const std::vector<CMapMesh*>& meshes)
	{
		int count = 0;
		for (CMapMesh* mesh : meshes)
			count += mesh->GetMesh().GetFaceCount();
		return count;
	}
};
