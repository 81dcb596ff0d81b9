// Entities of a map file and their key texts. First byte even: the rest is the keyvalues2 text of one entity element's
// attributes; the map around it is loaded by a document of helper level 0 and saved twice, and the two saves must be
// equal. First byte odd: the rest is the text of one key, read through every typed getter and every parse of the key
// parsing helper.
#include "../common/fuzzscratch.h"
#include "../dmx/dmxfuzzmodel.h"
#include "kv3fgdtestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/parsekeyhelper.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
const std::string& Folder()
{
	static const std::string s_Folder = FuzzScratchFolder("mapentities");
	return s_Folder;
}

// The saved text with the element ids blanked: the elements a save makes for connections and relay plugs are new
// each time.
std::string ReadAll(const std::string& path)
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

void LoadAndSaveTwice(const uint8_t* data, size_t size)
{
	std::string bytes = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n"
						"\"CMapRootElement\"\n{\n\t\"id\" \"elementid\" \"01000000-0000-0000-0000-000000000000\"\n"
						"\t\"world\" \"CMapWorld\"\n\t{\n\t\t\"id\" \"elementid\" \"02000000-0000-0000-0000-000000000000\"\n"
						"\t\t\"children\" \"element_array\"\n\t\t[\n\t\t\t\"CMapEntity\"\n\t\t\t{\n"
						"\t\t\t\t\"id\" \"elementid\" \"03000000-0000-0000-0000-000000000000\"\n";
	bytes.append(reinterpret_cast<const char*>(data), size);
	bytes += "\n\t\t\t}\n\t\t]\n\t}\n}\n";
	const std::string in = Folder() + "/in.zmap";
	if (FILE* file = std::fopen(in.c_str(), "wb"))
	{
		std::fwrite(bytes.data(), 1, bytes.size(), file);
		std::fclose(file);
	}
	{
		CMapDoc doc(nullptr, 3, 0);
		if (CMapDoc::LoadMap(&doc, in.c_str()))
		{
			const std::string first = Folder() + "/first.zmap";
			const std::string second = Folder() + "/second.zmap";
			GetMapFileManager().SaveMapFile(&doc, 1, first.c_str(), false);
			GetMapFileManager().SaveMapFile(&doc, 1, second.c_str(), false);
			if (ReadAll(first) != ReadAll(second))
				std::abort();
		}
	}
	if (GetMapFileManager().GetOpenFileCount() != 0)
		std::abort();
}

void ReadKeyText(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	CMapEntity* entity = CMapEntity::CreateNode(g_pDataModel->FindOrCreateFileId("keys.zmap"), nullptr, __FILE__,
		__LINE__);
	if (!entity)
		std::abort();
	entity->SetKeyValue("classname", text.c_str());
	entity->SetKeyValue("k", text.c_str());
	entity->SetKeyValue("rendercolor", text.c_str());
	entity->SetKeyValue("renderamt", text.c_str());
	entity->GetKeyValueBool("k", false);
	entity->GetKeyValueInt("k", 0);
	entity->GetKeyValueFloat("k", 0.0f);
	Vector v;
	entity->GetKeyValueVector(&v, "k", Vector(1, 2, 3));
	Vector2D v2;
	entity->GetKeyValueVector2D(&v2, "k", Vector2D(1, 2));
	Color c;
	entity->GetKeyValueColor(&c, "k", Color(1, 2, 3, 4));
	entity->GetKeyValueLinearColor(&v, "k", Vector(0, 0, 0));
	entity->GetFlagsValue("k");
	entity->GetRenderColor(&c);

	CParseKeyHelper helper(entity, "k", text.c_str());
	uint8 u8 = 0;
	int32 i32 = 0;
	uint32 u32 = 0;
	float32 f32 = 0.0f;
	CUtlString s;
	bool b = false;
	helper.ParseUint8("k", &u8);
	helper.ParseInt32("k", &i32);
	helper.ParseUint32("k", &u32);
	helper.ParseFloat32("k", &f32);
	helper.ParseVector("k", &v);
	helper.ParseString("k", &s);
	helper.ParseColor("k", &c);
	helper.ParseBool("k", &b);
	if (std::string(s.Get() ? s.Get() : "") != text.substr(0, text.find('\0')))
		std::abort();
	g_pDataModel->DestroyElement(entity->GetHandle());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 16))
		return 0;
	static const bool s_bReady = [] {
		const char* modules[] = {QUARN_BIN_DIR};
		Plat_SetModuleSearchPaths(modules, 1);
		if (!g_pFullFileSystem)
			g_pFullFileSystem =
				static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		CMapNodeFactory::Initialize();
		static CEditorGameConfig s_Config;
		kv3fgdtest::LoadGameData(s_Config, kv3fgdtest::ReadFile(ENTITY_FIXTURE_PATH));
		SetActiveGameConfig(&s_Config);
		return g_pFullFileSystem != nullptr;
	}();
	if (!s_bReady)
		std::abort();
	CFuzzDataModel model;
	if (data[0] & 1)
		ReadKeyText(data + 1, size - 1);
	else
		LoadAndSaveTwice(data + 1, size - 1);
	return 0;
}
