// Map file bytes loaded by a document: the map file manager reads them (the first byte picks the encoding), the
// document runs its post-load pipeline, bakes and saves the map in both encodings. A load the manager refuses leaves
// the document without a map.
#include "../common/fuzzscratch.h"
#include "../dmx/dmxfuzzmodel.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
const std::string& Folder()
{
	static const std::string s_Folder = FuzzScratchFolder("mapdocload");
	return s_Folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 18))
		return 0;
	static const bool s_bReady = [] {
		const char* modules[] = {QUARN_BIN_DIR};
		Plat_SetModuleSearchPaths(modules, 1);
		if (!g_pFullFileSystem)
			g_pFullFileSystem =
				static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		CMapNodeFactory::Initialize();
		return g_pFullFileSystem != nullptr;
	}();
	if (!s_bReady)
		std::abort();
	CFuzzDataModel model;

	const bool binary = (data[0] & 1) != 0;
	std::string bytes = binary ? "<!-- dmx encoding binary 9 format zmap 40 -->\n"
							   : "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n";
	bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
	const std::string in = Folder() + "/in.zmap";
	if (FILE* file = std::fopen(in.c_str(), "wb"))
	{
		std::fwrite(bytes.data(), 1, bytes.size(), file);
		std::fclose(file);
	}
	{
		CMapDoc doc(nullptr, 3, 0);
		const bool loaded = CMapDoc::LoadMap(&doc, in.c_str());
		if (loaded != (doc.GetRootElement() != nullptr))
			std::abort();
		if (loaded)
		{
			if (!doc.GetWorld() || doc.GetWorld()->GetStoredMapDoc() != &doc)
				std::abort();
			doc.Activate(0);
			doc.BakeInstances(0, 0);
			doc.FrameUpdate(1.0f, false, false);
			const std::string kv2 = Folder() + "/out.zmap";
			const std::string bin = Folder() + "/out_binary.zmap";
			GetMapFileManager().SaveMapFile(&doc, 1, kv2.c_str(), false);
			GetMapFileManager().SaveMapFile(&doc, 0, bin.c_str(), false);
		}
	}
	if (GetMapFileManager().GetOpenFileCount() != 0)
		std::abort();
	return 0;
}
