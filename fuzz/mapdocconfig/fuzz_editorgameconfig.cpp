// Arbitrary KeyValues text as a gameinfo tree read into a game configuration, which then becomes the active one.
#include <mapdoclib/document/editorgameconfig.h>

#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	CUtlBuffer buffer(0, static_cast<int>(size) + 1, CUtlBuffer::TEXT_BUFFER);
	buffer.Put(data, static_cast<int>(size));
	buffer.PutChar('\0');
	KeyValues* gameInfo = new KeyValues("GameInfo");
	if (gameInfo->LoadFromBuffer("gameinfo.gi", buffer))
	{
		CEditorGameConfig* config = new CEditorGameConfig();
		CUtlString text;
		const int result = config->LoadFromGameInfoTree(gameInfo, &text);
		if (result < 0 || result > 2)
			std::abort();
		// Fixed buffers stay terminated whatever the input held.
		if (std::strlen(config->m_szDefaultGridTileSet) >= CEditorGameConfig::kPathLength ||
			std::strlen(config->m_szGameName) >= CEditorGameConfig::kPathLength)
			std::abort();
		if (config->GetDefaultTextureScale() == 0.0f)
			std::abort();
		for (uint32 mask = 0; mask < 64; ++mask)
			config->IsFeatureSetEnabled(mask * 0x8421u);
		SetActiveGameConfig(config);
		SetActiveGameConfig(nullptr);
		delete config;
	}
	gameInfo->deleteThis();
	return 0;
}
