#include <quarn1importlib/texturesettings.h>

#include <plinth0/keyvalues.h>

#include <cstddef>
#include <cstdint>

// Old settings text of any shape: every line reads within its 2,048 characters and the tree holds what was read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1u << 20))
		return 0;
	KeyValues* tree = new KeyValues("settings");
	ParseLegacyTextureSettings(reinterpret_cast<const char*>(data), static_cast<int>(size), tree);
	for (KeyValues* key = tree->GetFirstSubKey(); key; key = key->GetNextKey())
		if (!key->GetName()[0] || !key->GetString()[0])
			__builtin_trap(); // the parser never stores an empty key or value
	tree->deleteThis();
	return 0;
}
