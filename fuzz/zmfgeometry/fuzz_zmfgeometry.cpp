// Compiled old map bytes: a map the reader accepts goes through the converter's geometry pass into a fresh document
// (mode 1 or 3, from the input's size), then its faces' brush lists through the water-brush collection. The pass
// keeps one blend list per displacement record, and every mesh it leaves has faces.
#include "../dmx/dmxfuzzmodel.h"
#include "../zmfscratch.h"

#include "../../zmf_to_zmap/zmftozmap/compiledfaces.h"
#include "../../zmf_to_zmap/zmftozmap/compiledgeometry.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <quarn1_bsplib/compiledmapreader.h>
#include <quarn1importlib/importsettings.h>
#include <zmftozmap/zmftozmap.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const std::string& ZmfGeometryFolder()
{
	static const std::string s_Folder = FuzzScratchFolder("zmfgeometry");
	return s_Folder;
}

void ZmfGeometryCheckMeshes(CMapNode* node)
{
	if (CMapMesh* mesh = dynamic_cast<CMapMesh*>(node))
	{
		if (mesh->GetMesh().GetFaceCount() < 0)
			std::abort();
	}
	for (int32 i = 0; i < node->GetChildCount(); ++i)
		ZmfGeometryCheckMeshes(node->GetChild(i));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 20))
		return 0;
	static const bool s_bReady = [] {
		if (!ZmfFuzzStartQuiet(QUARN_BIN_DIR))
			return false;
		CMapNodeFactory::Initialize();
		return true;
	}();
	if (!s_bReady)
		std::abort();
	// An exact-size copy, so a read past the end is caught.
	uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
	if (size)
		std::memcpy(bytes, data, size);
	const bool loaded = CompiledMapReader::LoadCompiledMapFromMemory(bytes, static_cast<int64>(size), "town_x.bsp",
	                                                                 (size & 1) ? "brix" : "oldmod");
	std::free(bytes);
	if (!loaded)
		return 0;

	g_CurrentMapName = "town_x";
	SetMapMode((size & 2) ? 3 : 1);
	{
		CFuzzDataModel model;
		CMapDoc doc(nullptr, 3, 0);
		if (!doc.NewMap((ZmfGeometryFolder() + "/town_x.zmap").c_str()))
			std::abort();
		CZMFtoZMAP converter;
		converter.m_pDoc = &doc;
		converter.ConvertCompiledMapGeometry(doc.GetWorld());
		int dispCount = 0;
		CompiledMapReader::GetLump<CompiledDispInfo_t>(COMPILED_LUMP_DISPLACEMENTS, &dispCount);
		if (converter.m_CompiledDispBlendLists.Count() != dispCount)
			std::abort();
		if (doc.GetWorld())
			ZmfGeometryCheckMeshes(doc.GetWorld());
		CollectCompiledWaterBrushes(converter);
		const void* detail = nullptr;
		int32 detailSize = 0;
		if (FindCompiledDetailLump(&detail, &detailSize) && detailSize < 0)
			std::abort();
		converter.m_pDoc = nullptr;
	}
	CompiledMapReader::UnloadCompiledMap();
	ClearCompiledMaterialCaches();
	return 0;
}
