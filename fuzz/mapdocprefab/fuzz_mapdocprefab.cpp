// A target map of any keyvalues2 text loaded by two prefabs of a document in a scratch content tree: the prefabs take
// overrides, one may carry a target name and runtime entities, the document bakes and is saved twice. While the
// prefabs are loaded no map file outside the content tree may be open; both saves must be equal (element ids aside); nothing is left
// open afterwards.
#include "../common/fuzzfilesystem.h"
#include "../common/fuzzscratch.h"
#include "../dmx/dmxfuzzmodel.h"

#include <gamedata/gamedatamemorysource.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
const char* const kClasses = R"(
@PointClass = point_prefab : "" [ targetname(target_source) : "" prefab_relays(string) : "" ]
@PointClass = point_pulse : "" [ targetname(target_source) : "" prefab_relay_interface(boolean) : "" : "0" ]
@PointClass = point_template : "" [ targetname(target_source) : "" Template01(target_destination) : "" ]
@PointClass = logic_relay : "" [ targetname(target_source) : "" target(target_destination) : ""
	input Trigger(void) : "" output OnTrigger(void) : "" ]
)";

const char* const kErrorMap = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n"
							  "\"CMapRootElement\" { \"world\" \"CMapWorld\" { \"nodeID\" \"int\" \"1\" } }\n";

const std::string& Folder()
{
	static const std::string s_Folder = FuzzScratchFolder("mapdocprefab", {"content/maps"});
	return s_Folder;
}

// The saved text with element ids blanked: elements made only for a save (the asset-reference list) get fresh ones.
std::string ReadSaved(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream stream;
	stream << in.rdbuf();
	std::string text = stream.str();
	const std::string marker = "\"elementid\" \"";
	for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
		text.replace(at + marker.size(), std::min<size_t>(36, text.size() - at - marker.size()), 36, '-');
	return text;
}

// The manager lists an open file under its case-blind key (the path in lower case), so the tree's folder, whose
// random name may hold capitals, is compared in lower case too.
void CheckOpenFilesInsideTree(const std::string& root)
{
	std::string key = root;
	std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
	for (int i = 0; i < GetMapFileManager().GetOpenFileCount(); ++i)
	{
		const std::string path = GetMapFileManager().GetOpenFilePath(i);
		if (path.compare(0, key.size(), key) != 0 || path.find("/../") != std::string::npos)
			std::abort();
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 16))
		return 0;
	static CEditorGameConfig* s_pConfig = nullptr;
	static const bool s_bReady = [] {
		if (!StartFuzzFileSystem(QUARN_BIN_DIR))
			return false;
		CMapNodeFactory::Initialize();
		g_pFullFileSystem->AddSearchPath((Folder() + "/content").c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		std::ofstream(Folder() + "/content/maps/error.zmap", std::ios::binary) << kErrorMap;
		s_pConfig = new CEditorGameConfig();
		CGameDataMemoryFileSource source;
		source.AddFile("fuzz.fgd", kClasses);
		s_pConfig->SetFileSource(&source);
		s_pConfig->LoadFGDFile("fuzz.fgd", nullptr, nullptr);
		s_pConfig->SetFileSource(nullptr);
		for (int i = 0; i < s_pConfig->GetClassCount(); ++i)
			s_pConfig->GetClass(i)->ResolveInheritance();
		SetActiveGameConfig(s_pConfig);
		return true;
	}();
	if (!s_bReady)
		std::abort();
	CFuzzDataModel model;

	const uint8_t options = data[0];
	std::string bytes = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n";
	bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
	std::ofstream(Folder() + "/content/maps/target.zmap", std::ios::binary | std::ios::trunc) << bytes;

	const std::string root = Folder() + "/content/";
	{
		CMapDoc doc(nullptr, 3, 0);
		if (!doc.NewMap((root + "maps/doc.zmap").c_str()))
			std::abort();
		for (int i = 0; i < 2; ++i)
		{
			CMapPrefab* prefab = CreateMapPrefab(doc.GetFileId(), "", __FILE__, __LINE__);
			if (!prefab)
				std::abort();
			prefab->SetTargetMapPath(i == 0 ? "maps\\target.zmap" : "/maps/target.zmap");
			prefab->SetVariableOverride("a", "b");
			if (options & (1 << i))
			{
				prefab->SetTargetName(i == 0 ? "first" : "second", false);
				prefab->SetPrefabRuntimeEntity(true);
			}
			prefab->SetUseTargetNameAsPrefix((options & 4) != 0);
			prefab->SetLoadAtRuntime((options & 8) != 0);
			doc.AddObject(prefab);
		}
		CheckOpenFilesInsideTree(root);
		doc.BakeInstances(0, (options & 16) ? 1 : 0);
		const std::string first = Folder() + "/out1.zmap";
		const std::string second = Folder() + "/out2.zmap";
		GetMapFileManager().SaveMapFile(&doc, 1, first.c_str(), false);
		GetMapFileManager().SaveMapFile(&doc, 1, second.c_str(), false);
		if (ReadSaved(first) != ReadSaved(second))
			std::abort();
	}
	if (GetMapFileManager().GetOpenFileCount() != 0)
		std::abort();
	return 0;
}
