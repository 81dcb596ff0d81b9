// Physics props of an old map: a prop becomes a client-side entity or debris as its old model's own physics
// settings decide, or, when they decide nothing, as its size does. A map's props share a few models, which are often
// megabytes each: every model file and the prop data file are read and parsed once a map (the converter keeps the
// answers until its reset), and each prop still prints every warning the reading gave.
#include "propconversion.h"
#include "propmodelheader.h"
#include "propphysicscache.h"
#include "references.h"

#include <zmftozmap/zmftozmap.h>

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

// The prop data file, loaded at its first use in the map; what loading it logs is logged again at every later use.
KeyValues* PropDataFile(CZmfPhysicsPropCache& cache)
{
	if (cache.m_bPropDataLoaded)
	{
		ReplayLoggedMessages(cache.m_PropDataLog);
		return cache.m_pPropData;
	}
	cache.m_bPropDataLoaded = true;
	KeyValues* propData = new KeyValues("PropData");
	bool loaded;
	{
		CZmfLogRecorder recorder(cache.m_PropDataLog);
		loaded = propData->LoadFromFile(g_pFullFileSystem, kPropDataFile, "IMPORT_GAME");
	}
	if (loaded)
		cache.m_pPropData = propData;
	else
		propData->deleteThis();
	return cache.m_pPropData;
}

// The physics mode reached from the prop data block named base, following each block's own "base" while the mode
// is undecided. A chain that comes back to a block it has passed decides nothing.
int FindPropDataMode(CZmfPhysicsPropCache& cache, const char* base)
{
	KeyValues* propData = PropDataFile(cache);
	int mode = kPropModeUndecided;
	if (propData)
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
	return mode;
}

// The mode the model's embedded "prop_data" gives: its own "physicsmode", else its base chain's; undecided
// without key-value text, when the text does not parse or has no "prop_data".
int ModelPhysicsMode(CZmfPhysicsPropCache& cache, const OldModelPhysicsHeader_t& header)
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
				baseMode = FindPropDataMode(cache, base);
			mode = propData->GetInt("physicsmode", baseMode);
		}
	}
	text->deleteThis();
	return mode;
}

// Reads and judges one old model file (never an empty path, always with a file system).
void ReadOldModel(CZmfPhysicsPropCache& cache, const std::string& oldModel, ZmfOldModelAnswer_t& answer)
{
	{
		CZmfLogRecorder recorder(answer.m_ReadLog);
		CUtlBuffer bytes;
		OldModelPhysicsHeader_t header;
		answer.m_bUsable = g_pFullFileSystem->ReadFile(oldModel.c_str(), kPropModelPathId, bytes) &&
			ReadOldModelPhysicsHeader(bytes.Base(), bytes.TellPut(), header);
		if (answer.m_bUsable)
		{
			answer.m_nMode = ModelPhysicsMode(cache, header);
			answer.m_flVolume = (header.m_HullMax[0] - header.m_HullMin[0]) *
				(header.m_HullMax[1] - header.m_HullMin[1]) * (header.m_HullMax[2] - header.m_HullMin[2]);
			return;
		}
		answer.m_bFound = g_pFullFileSystem->FileExists(oldModel.c_str(), kPropModelPathId);
	}
	CZmfLogRecorder recorder(answer.m_FullPathLog);
	CBufferString full;
	g_pFullFileSystem->RelativePathToFullPath(oldModel.c_str(), kPropModelPathId, full);
	answer.m_FullPath = full.Get() ? full.Get() : "";
}

// The answer for a model text, read at the first prop of the map that names it. Null when no file is read: another
// extension than "zmdl", or no file system.
const ZmfOldModelAnswer_t* FindOldModelAnswer(CZMFtoZMAP& conv, const std::string& oldModel)
{
	if (oldModel.empty() || !g_pFullFileSystem)
		return nullptr;
	if (!conv.m_pPhysicsPropCache)
		conv.m_pPhysicsPropCache = new CZmfPhysicsPropCache();
	CZmfPhysicsPropCache& cache = *conv.m_pPhysicsPropCache;
	auto found = cache.m_Models.find(oldModel);
	if (found != cache.m_Models.end())
	{
		ReplayLoggedMessages(found->second.m_ReadLog);
		return &found->second;
	}
	ZmfOldModelAnswer_t& answer = cache.m_Models[oldModel];
	ReadOldModel(cache, oldModel, answer);
	return &answer;
}
} // namespace

CZmfLogRecorder::CZmfLogRecorder(ZmfLoggedMessages_t& out) : m_Out(out), m_Thread(std::this_thread::get_id())
{
	LoggingSystem_RegisterLoggingListener(this);
}

CZmfLogRecorder::~CZmfLogRecorder()
{
	LoggingSystem_UnregisterLoggingListener(this);
}

void CZmfLogRecorder::Log(const LoggingContext_t* context, const char* message)
{
	// Messages of other threads belong to no prop.
	if (!context || std::this_thread::get_id() != m_Thread)
		return;
	ZmfLoggedMessage_t& logged = m_Out.emplace_back();
	logged.m_Channel = context->m_ChannelID;
	logged.m_Severity = context->m_Severity;
	logged.m_Color = context->m_Color;
	logged.m_bHasSource = context->m_pFile || context->m_pFunction;
	logged.m_File = context->m_pFile ? context->m_pFile : "";
	logged.m_nLine = context->m_nLine;
	logged.m_Function = context->m_pFunction ? context->m_pFunction : "";
	if (const LoggingMetaData_t* metaData = context->m_pMetaData)
	{
		logged.m_bHasMetaData = true;
		std::memcpy(logged.m_TypeTag, metaData->m_TypeTag, sizeof(logged.m_TypeTag));
		if (metaData->m_pData)
			logged.m_MetaData.assign(static_cast<const char*>(metaData->m_pData), metaData->m_nDataSize);
	}
	logged.m_Text = message ? message : "";
}

void ReplayLoggedMessages(const ZmfLoggedMessages_t& messages)
{
	for (const ZmfLoggedMessage_t& logged : messages)
	{
		LoggingMetaData_t metaData;
		if (logged.m_bHasMetaData)
		{
			std::memcpy(metaData.m_TypeTag, logged.m_TypeTag, sizeof(metaData.m_TypeTag));
			if (!logged.m_MetaData.empty())
				metaData.SetData(logged.m_MetaData.data(), uint32(logged.m_MetaData.size()));
		}
		LoggingSystem_LogEx(logged.m_Channel, logged.m_Severity,
			logged.m_bHasSource && !logged.m_File.empty() ? logged.m_File.c_str() : nullptr, logged.m_nLine,
			logged.m_bHasSource && !logged.m_Function.empty() ? logged.m_Function.c_str() : nullptr,
			logged.m_bHasMetaData ? &metaData : nullptr, logged.m_Color, "%s", logged.m_Text.c_str());
	}
}

CZmfPhysicsPropCache::~CZmfPhysicsPropCache()
{
	if (m_pPropData)
		m_pPropData->deleteThis();
}

void CZMFtoZMAP::ResetPhysicsPropCache()
{
	delete m_pPhysicsPropCache;
	m_pPhysicsPropCache = nullptr;
}

void ConvertPhysicsProp(CZMFtoZMAP& conv, KeyValues* block)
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

	const ZmfOldModelAnswer_t* answer = FindOldModelAnswer(conv, OldModelPath(model.Get()));
	if (!answer || !answer->m_bUsable)
	{
		if (!answer || !answer->m_bFound)
			Warning("Error unable to find studio model \"%s\" in \"%s\" referred to by %s!\n", model.Get(),
				kPropModelPathId, className.Get());
		if (answer)
			ReplayLoggedMessages(answer->m_FullPathLog);
		Warning("Error loading studio model \"%s\" referred to by %s!\n", answer ? answer->m_FullPath.c_str() : "",
			className.Get());
		return;
	}

	const int mode = answer->m_nMode;
	if (mode != kPropModeUndecided && mode != 0)
	{
		if (mode == kPropModeClientSide)
			block->SetInt("clientSideEntity", 1);
		else if (mode == kPropModeDebris)
			block->SetInt("spawnflags", spawnFlags | kPropDebrisFlag);
		return;
	}
	if (answer->m_flVolume < kPropClientSideVolume)
		block->SetInt("clientSideEntity", 1);
}
