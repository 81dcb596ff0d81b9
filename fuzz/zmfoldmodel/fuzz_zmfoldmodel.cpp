// Old studio model bytes through the physics-prop conversion: the model is read from the export content, its header
// upgraded on a copy and every offset followed only inside the file; the prop takes no key but the ones the
// conversion sets. The header reader alone runs on an exact-size copy that must come back unchanged.
#include "../zmfscratch.h"

#include "propconversion.h"
#include "propmodelheader.h"

#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <quarn1importlib/importsettings.h>
#include <zmftozmap/zmftozmap.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
const std::string& ZmfOldModelFolder()
{
	static const std::string s_Folder = FuzzScratchFolder("zmfoldmodel", {"models", "scripts"});
	return s_Folder;
}

const char kZmfOldModelPropData[] = "\"PropData.txt\"\n{\n"
									"\"Wooden.Tiny\" { \"physicsmode\" \"2\" }\n"
									"\"Wooden.Small\" { \"base\" \"Wooden.Tiny\" }\n"
									"\"Loop.A\" { \"base\" \"Loop.B\" }\n"
									"\"Loop.B\" { \"base\" \"Loop.A\" }\n"
									"}\n";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	static KeyValues* s_pGameInfo = nullptr;
	static const bool s_bReady = [] {
		if (!ZmfFuzzStartQuiet(QUARN_BIN_DIR))
			return false;
		const std::string folder = ZmfOldModelFolder();
		FuzzWriteFile(folder + "/scripts/propdata.txt", kZmfOldModelPropData, sizeof(kZmfOldModelPropData) - 1);
		g_pFullFileSystem->AddSearchPath(folder.c_str(), "EXPORT_CONTENT", PATH_ADD_TO_TAIL);
		g_pFullFileSystem->AddSearchPath(folder.c_str(), "IMPORT_GAME", PATH_ADD_TO_TAIL);
		s_pGameInfo = new KeyValues("GameInfo");
		s_pGameInfo->FindKey("Quarn1Import", true)->SetInt("removePropPhysicsAutodetect", 1);
		SetQuarn2GameInfo(s_pGameInfo);
		return true;
	}();
	if (!s_bReady)
		std::abort();

	uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
	if (size)
		std::memcpy(bytes, data, size);
	OldModelPhysicsHeader_t header;
	ReadOldModelPhysicsHeader(bytes, int(size), header);
	if (size && std::memcmp(bytes, data, size) != 0)
		std::abort(); // the reader upgrades a copy, never the caller's bytes
	std::free(bytes);

	FuzzWriteFile(ZmfOldModelFolder() + "/models/m.mdl", data, size);
	// Each input is a map of its own: the converter keeps a model's answer for one map only.
	static CZMFtoZMAP* s_pConverter = new CZMFtoZMAP();
	s_pConverter->Reset();
	KeyValues* block = new KeyValues("entity");
	block->SetString("classname", "prop_physics");
	block->SetString("model", "models/m.zmdl");
	block->SetInt("spawnflags", 1);
	ConvertPhysicsProp(*s_pConverter, block);
	const int flags = block->GetInt("spawnflags", 0);
	const int clientSide = block->GetInt("clientSideEntity", 0);
	if ((flags != 1 && flags != (1 | 0x2000)) || (clientSide != 0 && clientSide != 1) ||
		(clientSide == 1 && flags != 1) || std::strcmp(block->GetString("classname"), "prop_physics") != 0)
		std::abort();
	block->deleteThis();
	return 0;
}
