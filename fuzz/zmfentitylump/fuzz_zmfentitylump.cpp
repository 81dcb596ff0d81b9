// Entity-lump text parsed into a table of eight entities: the parse ends (by the end of the text or a failure), the
// table is never overrun, every stored pair reads back, and nothing one parse defines reaches the next.
#include <quarn1_bsplib/compiledmapreader.h>
#include <quarn1_bsplib/entitylumptokenizer.h>

#include <plinth0/logging.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Room for lines of a hundred thousand tokens (the seeds written at build time hold such lines).
	if (size > (size_t(1) << 22))
		return 0;
	static const bool s_bSilenced = (LoggingSystem_PushLoggingState(false, true), true);
	(void)s_bSilenced;
	char* text = static_cast<char*>(std::malloc(size ? size : 1));
	if (size)
		std::memcpy(text, data, size);

	constexpr int kCapacity = 8;
	CompiledMapEntity entities[kCapacity];
	int count = 0;
	CEntityLumpTokenizer tokenizer(text, static_cast<int64>(size));
	int parsed = 0;
	while (tokenizer.ParseEntity(entities, &count, kCapacity))
	{
		if (++parsed > static_cast<int>(size))
			std::abort(); // each entity takes at least its braces
	}
	if (count > kCapacity)
		std::abort();
	for (int i = 0; i < count; ++i)
	{
		for (int p = 0; p < entities[i].m_nPairs; ++p)
		{
			const EntityKeyPair_t& pair = entities[i].m_pPairs[p];
			if (std::strlen(pair.m_pValue) >= MAX_SCRIPT_TOKEN)
				std::abort();
			// Later pairs of a key win.
			const char* found = CompiledMapReader::GetEntityKeyValue(&entities[i], pair.m_pKey);
			if (!found)
				std::abort();
		}
		entities[i].Free();
	}
	std::free(text);
	return 0;
}
