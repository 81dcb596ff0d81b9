// The importer's text converters on arbitrary old files: localization, KeyValues scripts with asset references,
// game-sound and surface-property records saved as KeyValues3, the game-sound manifest and the user-interface
// files. The first byte picks the converter, the rest is the old file. Checked on every input: the result is
// failed or imported, the old file is never changed, and what a converter writes reads back: records as
// KeyValues3, localization files as localization text, scripts as KeyValues when the old file read as KeyValues.
#include "importfuzzenv.h"
#include "localizationtext.h"
#include "scriptconverters.h"
#include "textconverters.h"

#include <keyvalues3/kv3file.h>
#include <plinth0/bufferstring.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlstring.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
enum OutputCheck_t
{
	CHECK_NONE,
	CHECK_KV3,          // the written file loads as KeyValues3
	CHECK_LOCALIZATION, // the written file scans as localization text when the old one did
	CHECK_KEYVALUES,    // the written file reads as KeyValues when the old one did
	CHECK_KEYVALUES_ESCAPES,
};

struct Converter_t
{
	ImportFunc_t m_pFunction;
	const char* m_pOld;    // below the old game folder
	const char* m_pNew;    // below the scratch root: the file the converter writes
	OutputCheck_t m_nCheck;
};

const Converter_t kConverters[] = {
	{ImportOrraEnglish, "resource/orra_english.txt", "new/game/quarn2mod/resource/orra_english.txt", CHECK_LOCALIZATION},
	{ImportBrixLocalization, "resource/brix_english.txt", "new/game/quarn2mod/resource/brix_english.txt",
	 CHECK_LOCALIZATION},
	{ImportWeaponScript, "scripts/weapon_fuzz.txt", "new/game/quarn2mod/scripts/weapon_fuzz.txt", CHECK_KEYVALUES},
	{ImportUpdateMaterialPathAndExtension, "scripts/fuzz_materials.txt", "new/game/quarn2mod/scripts/fuzz_materials.txt",
	 CHECK_KEYVALUES},
	{ImportUpdateResourceRefs, "resource/fuzz_refs.res", "new/game/quarn2mod/resource/fuzz_refs.res", CHECK_KEYVALUES},
	{ImportUpdateResourceRefs_ProcessKVEscapeSeqs, "resource/fuzz_escaped.res",
	 "new/game/quarn2mod/resource/fuzz_escaped.res", CHECK_KEYVALUES_ESCAPES},
	{ImportUpdateZguiResourceRefs, "resource/ui/fuzz.res", "new/game/quarn2mod/resource/ui/fuzz.res", CHECK_KEYVALUES},
	{ImportItemDefinition, "scripts/items/items_fuzz.txt", "new/game/quarn2mod/scripts/items/items_fuzz.txt",
	 CHECK_KEYVALUES},
	{ImportGameSound, "scripts/game_sounds_fuzz.txt", "new/content/quarn2mod/scripts/game_sounds_fuzz.zsndevts",
	 CHECK_KV3},
	{ImportSurfaceProperties, "scripts/surfaceproperties_fuzz.txt",
	 "new/content/quarn2mod/scripts/surfaceproperties_fuzz.zsurfprop", CHECK_KV3},
	{ImportGameSoundManifest, "scripts/game_sounds_manifest.txt", "new/game/quarn2mod/scripts/game_sounds_manifest.txt",
	 CHECK_KEYVALUES},
	{ImportLumiraCss, "resource/ui/fuzz.css", "new/content/quarn2mod/resource/ui/fuzz.css", CHECK_NONE},
	{ImportLumiraXml, "resource/ui/fuzz.xml", "new/content/quarn2mod/resource/ui/fuzz.xml", CHECK_NONE},
	{ImportJS, "resource/ui/fuzz.js", "new/content/quarn2mod/resource/ui/fuzz.js", CHECK_NONE},
};
constexpr std::size_t kConverterCount = sizeof(kConverters) / sizeof(kConverters[0]);

bool ReadFile(const std::string& path, std::string& out)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	std::stringstream text;
	text << in.rdbuf();
	out = text.str();
	return true;
}

bool ScansAsLocalization(const std::string& text)
{
	textconv::LocalizationLayout_t layout;
	CBufferString error;
	return textconv::ScanLocalizationText(text.c_str(), int(text.size()), layout, error);
}

bool ReadsAsKeyValues(const std::string& text, bool escapes)
{
	KeyValues* kv = new KeyValues("fuzz");
	kv->UsesEscapeSequences(escapes);
	const bool ok = kv->LoadFromText("fuzz.txt", text.c_str(), int(text.size()));
	kv->deleteThis();
	return ok;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	if (!importfuzz::SetUp())
		std::abort();
	importfuzz::Write("new/game/quarn2mod/quarn1import_settings.txt",
	                  "importSettings { OrraEnglishTokens { B \"b b\" \"Extra_Token\" \"%jump% twice\" } }");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0 || size > (1 << 16))
		return 0;
	const Converter_t& converter = kConverters[data[0] % kConverterCount];
	const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
	importfuzz::ClearCaches();
	importfuzz::Write("old/game/quarn1mod/" + std::string(converter.m_pOld), input);
	const std::string written = importfuzz::Path(converter.m_pNew);
	std::error_code ignored;
	std::filesystem::remove(written, ignored);

	char outPath[260] = "stale";
	const ImportResult_t result = converter.m_pFunction(importfuzz::OldPath(converter.m_pOld).c_str(), outPath,
	                                                    int(sizeof(outPath)));
	if (result != IMPORT_RESULT_FAILED && result != IMPORT_RESULT_IMPORTED)
		std::abort();

	std::string old;
	if (!ReadFile(importfuzz::Path("old/game/quarn1mod/" + std::string(converter.m_pOld)), old) || old != input)
		std::abort(); // the old tree is never written
	if (result != IMPORT_RESULT_IMPORTED)
		return 0;

	std::string output;
	if (!ReadFile(written, output))
		std::abort(); // imported means written where the mapping puts it
	switch (converter.m_nCheck)
	{
	case CHECK_KV3:
	{
		KeyValues3 record;
		CUtlString error;
		if (!LoadKV3(&record, &error, output.data(), int(output.size()), "record") || !record.IsTable())
			std::abort();
		break;
	}
	case CHECK_LOCALIZATION:
		if (ScansAsLocalization(input) && !ScansAsLocalization(output))
			std::abort();
		break;
	case CHECK_KEYVALUES:
	case CHECK_KEYVALUES_ESCAPES:
	{
		const bool escapes = converter.m_nCheck == CHECK_KEYVALUES_ESCAPES;
		if (ReadsAsKeyValues(input, escapes) && !ReadsAsKeyValues(output, escapes))
			std::abort();
		break;
	}
	case CHECK_NONE: break;
	}
	return 0;
}
