// A ".zpost" file as arbitrary bytes: whatever KeyValues3 text it holds loads into the post-processing data without
// reading past anything; what that data saves loads again into data that saves the same text; and every loaded
// layer applies itself to a few colours.
#include <zmftozmap/postprocessdata.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/logging.h>
#include <plinth0/utlstring.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void Check(bool condition)
{
	if (!condition)
		std::abort();
}

std::string SavedText(const CPostProcessData& data)
{
	KeyValues3 root;
	CUtlString error;
	Check(SavePostProcessDataToKV3(data, &root, &error));
	CUtlString text;
	Check(SaveKV3Text_NoHeader(&root, &error, &text));
	return text.Get();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	static const bool s_bQuiet = [] {
		LoggingSystem_PushLoggingState(false, true); // the loads warn about what they refuse
		return true;
	}();
	(void)s_bQuiet;

	KeyValues3 tree;
	CUtlString error;
	if (!LoadKV3(&tree, &error, data, int(size), "fuzz.zpost"))
		return 0;
	CPostProcessData first;
	LoadPostProcessDataFromKV3(tree, &first);
	const std::string firstText = SavedText(first);

	KeyValues3 reread;
	Check(LoadKV3Text_NoHeader(&reread, &error, firstText.c_str()));
	CPostProcessData second;
	Check(LoadPostProcessDataFromKV3(reread, &second));
	Check(second.m_layers.Count() == first.m_layers.Count());
	Check(SavedText(second) == firstText);

	for (CColorCorrectionLayer* layer : second.m_layers)
	{
		if (!layer)
			continue;
		float colours[12] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.8f, 0.5f, 0.2f, -0.25f, 1.5f, 0.5f};
		layer->ApplyToColors(colours, 4);
	}
	return 0;
}
