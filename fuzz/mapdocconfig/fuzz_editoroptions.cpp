// Arbitrary KeyValues3 text as an editor settings object: every option is read, twice, and the colour scheme made.
#include <mapdoclib/document/editoroptions.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	const std::string text(reinterpret_cast<const char*>(data), size);
	KeyValues3 settings;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&settings, &error, text.c_str()))
		return 0;
	CEditorOptions* options = new CEditorOptions();
	options->LoadOptions(&settings);
	// The conversions hold whatever the settings say.
	if (options->m_nExportDefaultFormat < 0 || options->m_nExportDefaultFormat > 2 || options->m_nExportFbxUnit < 0 ||
		options->m_nExportFbxUnit > 1 || (options->m_flSSAOPowerScale != 0.0f && options->m_flSSAOPowerScale != 1.0f))
		std::abort();
	options->LoadOptions(&settings);
	for (int i = 0; i < EditorColorScheme::kColorCount; ++i)
		options->GetActiveColorScheme().m_Colors[i].GetRawColor();
	delete options;
	return 0;
}
