/*
 * Publishes one gameinfo tree for the process and reads typed settings from it by key path. The
 * tree is neither copied nor freed here, so it must outlive its readers. With no tree, an empty
 * path or a missing key, the getters return the caller's default.
 */
#include <plinth0/gameinfo.h>

#include <plinth0/keyvalues.h>
#include <plinth0/strtools_math.h>

#include <atomic>

namespace
{
std::atomic<KeyValues*> s_pGameInfo{nullptr};

const KeyValues* FindGameInfoKey(const char* keyPath)
{
	// The acquire pairs with the release in Plat_SetGameInfoKeyValues: a thread that sees the
	// pointer also sees the tree as it was filled before publishing.
	const KeyValues* tree = s_pGameInfo.load(std::memory_order_acquire);
	if (!tree || !keyPath || !*keyPath)
		return nullptr;
	return tree->FindKey(keyPath);
}
} // namespace

void Plat_SetGameInfoKeyValues(KeyValues* tree)
{
	s_pGameInfo.store(tree, std::memory_order_release);
}

KeyValues* Plat_GetGameInfoKeyValues()
{
	return s_pGameInfo.load(std::memory_order_acquire);
}

bool GetGameInfoBool(const char* keyPath, bool defaultValue)
{
	const KeyValues* key = FindGameInfoKey(keyPath);
	return key ? key->GetBool(nullptr, defaultValue) : defaultValue;
}

float GetGameInfoFloat(const char* keyPath, float defaultValue)
{
	const KeyValues* key = FindGameInfoKey(keyPath);
	return key ? key->GetFloat(nullptr, defaultValue) : defaultValue;
}

int GetGameInfoInt(const char* keyPath, int defaultValue)
{
	const KeyValues* key = FindGameInfoKey(keyPath);
	return key ? key->GetInt(nullptr, defaultValue) : defaultValue;
}

void Worldsize_Init(KeyValues*)
{
	// No gameinfo key of ours sets a world size: the maximum coordinate keeps its configured value.
	g_flConfigMaxCoord = 16384.0f;
}
