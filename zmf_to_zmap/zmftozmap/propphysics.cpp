// Physics props of an old map: a prop becomes a client-side entity or debris as its old model's own physics
// settings decide, or, when they decide nothing, as its size does.
#include "propconversion.h"
#include "propmodelheader.h"
#include "references.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <quarn1importlib/importsettings.h>

#include <cstring>
#include <string>

namespace
{
constexpr int kPropDebrisFlag = 0x2000;
// A prop smaller than a 15-unit cube is left to the client.
constexpr float kPropClientSideVolume = 3375.0f;
constexpr int kPropModeUndecided = -1;
constexpr int kPropModeDebris = 2;
constexpr int kPropModeClientSide = 3;
constexpr const char* kPropModelPathId = "EXPORT_CONTENT";
constexpr const char* kPropDataFile = "scripts/propdata.txt";

// The old model file of a new model path: "zmdl" becomes "mdl"; any other extension names no old model.
std::string OldModelPath(const char* model)
{
	const char* dot = std::strrchr(model, '.');
	if (!dot || std::strchr(dot, '/') || std::strchr(dot, '\\') || Z_stricmp_fast(dot + 1, "zmdl") != 0)
		return std::string();
	return std::string(model, dot) + ".mdl";
}

// The physics mode reached from the prop data block named base, following each block's own "base" while the mode
// is undecided. A chain that comes back to a block it has passed decides nothing.
int FindPropDataMode(const char* base)
{
	KeyValues* propData = new KeyValues("PropData");
	int mode = kPropModeUndecided;
	if (propData->LoadFromFile(g_pFullFileSystem, kPropDataFile, "IMPORT_GAME"))
	{
		CUtlVector<KeyValues*> visited;
		KeyValues* block = propData->FindKey(base);
		while (block && mode == kPropModeUndecided && visited.Find(block) < 0)
		{
			visited.AddToTail(block);
			mode = block->GetInt("physicsmode", kPropModeUndecided);
			const char* next = block->GetString("base");
			block = next[0] ? propData->FindKey(next) : nullptr;
		}
	}
	propData->deleteThis();
	return mode;
}

// The mode the model's embedded "prop_data" gives: its own "physicsmode", else its base chain's; undecided
// without key-value text, when the text does not parse or has no "prop_data".
int ModelPhysicsMode(const OldModelPhysicsHeader_t& header)
{
	if (!header.m_bHasKeyValues)
		return kPropModeUndecided;
	KeyValues* text = new KeyValues(header.m_Name.c_str());
	int mode = kPropModeUndecided;
	if (text->LoadFromBuffer(header.m_Name.c_str(), header.m_KeyValues.c_str()))
	{
		if (KeyValues* propData = text->FindKey("prop_data"))
		{
			int baseMode = kPropModeUndecided;
			const char* base = propData->GetString("base");
			if (base[0])
				baseMode = FindPropDataMode(base);
			mode = propData->GetInt("physicsmode", baseMode);
		}
	}
	text->deleteThis();
	return mode;
}
} // namespace

void ConvertPhysicsProp(KeyValues* block)
{
	if (!block)
		return;
	const CUtlString className(block->GetString("classname"));
	KeyValues* importBlock = GetQuarn1ImportBlock();
	const bool autodetect = importBlock && importBlock->GetInt("removePropPhysicsAutodetect", 0) != 0;
	if (Z_stricmp_fast(className.Get(), "prop_physics_clientside") == 0)
	{
		block->SetString("classname", "prop_physics");
		block->SetInt("clientSideEntity", 1);
		return;
	}
	const int spawnFlags = block->GetInt("spawnflags", 0);
	if (!autodetect || (spawnFlags & kPropDebrisFlag))
		return;
	const CUtlString model(block->GetString("model"));
	if (model.IsEmpty())
		return;
	if (IsRefusedMapDataPath(model.Get()))
	{
		WarnRefusedMapDataPath(block, "model", model.Get());
		return;
	}

	const std::string oldModel = OldModelPath(model.Get());
	CUtlBuffer bytes;
	const bool read = !oldModel.empty() && g_pFullFileSystem &&
		g_pFullFileSystem->ReadFile(oldModel.c_str(), kPropModelPathId, bytes);
	OldModelPhysicsHeader_t header;
	if (!read || !ReadOldModelPhysicsHeader(bytes.Base(), bytes.TellPut(), header))
	{
		if (oldModel.empty() || !g_pFullFileSystem || !g_pFullFileSystem->FileExists(oldModel.c_str(), kPropModelPathId))
			Warning("Error unable to find studio model \"%s\" in \"%s\" referred to by %s!\n", model.Get(),
				kPropModelPathId, className.Get());
		CBufferString full;
		if (!oldModel.empty() && g_pFullFileSystem)
			g_pFullFileSystem->RelativePathToFullPath(oldModel.c_str(), kPropModelPathId, full);
		Warning("Error loading studio model \"%s\" referred to by %s!\n", full.Get() ? full.Get() : "",
			className.Get());
		return;
	}

	const int mode = ModelPhysicsMode(header);
	if (mode != kPropModeUndecided && mode != 0)
	{
		if (mode == kPropModeClientSide)
			block->SetInt("clientSideEntity", 1);
		else if (mode == kPropModeDebris)
			block->SetInt("spawnflags", spawnFlags | kPropDebrisFlag);
		return;
	}
	const float volume = (header.m_HullMax[0] - header.m_HullMin[0]) * (header.m_HullMax[1] - header.m_HullMin[1]) *
		(header.m_HullMax[2] - header.m_HullMin[2]);
	if (volume < kPropClientSideVolume)
		block->SetInt("clientSideEntity", 1);
}
