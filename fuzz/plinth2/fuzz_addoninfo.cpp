// Addon info text (KeyValues or KeyValues3) read as the application frame reads it: a KeyValues text's "maps" becomes
// an array of non-empty names without blanks, its tables other than "map_options" become "map_options" entries that
// each name their map, and no "_root_keyname" is left.
#include <plinth2/plinth2appsystemdict.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/logging.h>
#include <plinth0/utlstring.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool s_bQuiet = (LoggingSystem_PushLoggingState(false, true), true);
	(void)s_bQuiet;
	if (size > (1 << 18))
		return 0;
	const std::string text(reinterpret_cast<const char*>(data), size);
	KeyValues3 info;
	if (!ParseAddonInfoText(&info, text.c_str(), "addoninfo.txt") || !info.IsTable())
		return 0;
	if (LooksLikeKV3TextData(text.c_str()))
		return 0; // KeyValues3 text is taken as it is
	if (info.FindMemberNoHint("_root_keyname"))
		std::abort();
	// The split is checked where the text's own "maps" is one text (a repeated key reads as an array already).
	KeyValues3 plain;
	CUtlString error;
	const bool mapsIsText = LoadKV3FromKV1Text_Translated(&plain, &error, text.c_str(), "addoninfo.txt") &&
	                        plain.FindMemberNoHint("maps") && plain.FindMemberNoHint("maps")->IsString();
	if (KeyValues3* maps = info.FindMemberNoHint("maps"); mapsIsText && maps && maps->IsArray())
	{
		for (int i = 0; i < maps->GetArrayElementCount(); ++i)
		{
			const KeyValues3* name = maps->GetArrayElement(i);
			if (!name || !name->IsString() || !name->GetString()[0] || std::strpbrk(name->GetString(), " \t"))
				std::abort();
		}
	}
	for (int i = 0; i < info.GetMemberCount(); ++i)
	{
		const KeyValues3* member = info.GetMember(i);
		const std::string name = info.GetMemberNameText(i);
		// One table is kept where it is by its name's token.
		const bool kept = info.GetMemberName(i).m_nToken == 0xE639531Cu;
		if (member && member->IsTable() && !kept && strcasecmp(name.c_str(), "map_options") != 0)
			std::abort();
	}
	// The entries the read made (the text's own "map_options" is taken as it is) each name their map.
	const bool textHasOptions = plain.FindMemberNoHint("map_options") != nullptr;
	if (KeyValues3* options = info.FindMemberNoHint("map_options"); !textHasOptions && options && options->IsArray())
	{
		for (int i = 0; i < options->GetArrayElementCount(); ++i)
		{
			KeyValues3* option = options->GetArrayElement(i);
			const KeyValues3* map = option && option->IsTable() ? option->FindMemberNoHint("map") : nullptr;
			if (!map || !map->IsString())
				std::abort();
		}
	}
	return 0;
}
