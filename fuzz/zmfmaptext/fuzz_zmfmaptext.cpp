// Old map text through the map converter's document walk: the text is the map and also the instance map "self.zmf"
// below the old content, so instance blocks naming it (or anything else) open instance maps, themselves included.
// Every func_instance block of the text is then handed to the instance walk as the entity conversion would.
#include "../zmfscratch.h"
#include "../dmx/dmxfuzzmodel.h"

#include <zmftozmap/zmftozmap.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/plat_module.h>
#include <plinth0/strtools_text.h>

#include <cstdlib>
#include <string>

namespace
{
// The old content (the maps) and, beside it, the new content the converter writes into: the importer refuses to
// write inside the old tree.
const std::string& ZmfFuzzScratch()
{
	static const std::string s_Folder = FuzzScratchFolder("zmfmaptext", {"old/maps", "new"});
	return s_Folder;
}

std::string ZmfFuzzFolder()
{
	return ZmfFuzzScratch() + "/old";
}

void ZmfFuzzWalkInstances(CZMFtoZMAP& converter, KeyValues* block, int depth)
{
	if (!block || depth > 64)
		return;
	for (KeyValues* key = block; key; key = key->GetNextKey())
	{
		if (Z_stricmp_fast(key->GetName(), "entity") == 0 &&
			Z_stricmp_fast(key->GetString("classname", ""), "func_instance") == 0)
		{
			ZmfEntityWalkState_t state;
			converter.ConvertInstance(key, state);
		}
		if (key->GetFirstTrueSubKey())
			ZmfFuzzWalkInstances(converter, key->GetFirstTrueSubKey(), depth + 1);
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	static const bool s_bReady = [] {
		if (!StartFuzzFileSystem(QUARN_BIN_DIR))
			return false;
		g_pFullFileSystem->AddSearchPath(ZmfFuzzFolder().c_str(), "IMPORT_CONTENT", PATH_ADD_TO_TAIL);
		// A top map ends by writing its post-processing file into the new content: without a folder there every
		// map would fail at that write and the road before it would never be reported as built.
		g_pFullFileSystem->AddSearchPath((ZmfFuzzScratch() + "/new").c_str(), "EXPORT_CONTENT", PATH_ADD_TO_TAIL);
		CMapNodeFactory::Initialize();
		return true;
	}();
	if (!s_bReady)
		std::abort();
	CFuzzDataModel model;

	const std::string mapPath = ZmfFuzzFolder() + "/maps/main.zmf";
	FuzzWriteFile(mapPath, data, size);
	FuzzWriteFile(ZmfFuzzFolder() + "/maps/self.zmf", data, size);
	{
		CZMFtoZMAP converter;
		CMapDoc doc(nullptr, 3, 0);
		if (!doc.NewMap((ZmfFuzzScratch() + "/new/out.zmap").c_str()))
			std::abort();
		CUtlVector<CUtlString> referenced;
		const bool built = converter.ConstructDocument(mapPath.c_str(), &doc, false, &referenced);
		if (converter.m_pDoc != nullptr || (!built && referenced.Count() != 0))
			std::abort();

		const std::string text(reinterpret_cast<const char*>(data), size);
		KeyValues* tree = new KeyValues("fuzz");
		if (tree->LoadFromBuffer("fuzz", text.c_str()))
			ZmfFuzzWalkInstances(converter, tree, 0);
		tree->deleteThis();
		if (converter.m_InstanceWalkStack.Count() != 0)
			std::abort();
	}
	GetMapFileManager().RemoveAllOpenFiles();
	return 0;
}
