// An old colour lookup file as the map converter reads it. The first byte chooses the file: 0 writes the rest as it
// is (any length, so the length check is met by whatever comes), anything else repeats the rest to exactly the
// length of a lookup file, so the accepted path is reached by small inputs too. An accepted file must give 32 and one
// value per byte, each the byte / 255; its lookup layer then applies itself to colours, and (first byte 2, as the
// save of a whole table is slow) the data saves.
#include "../zmfscratch.h"

#include <colorcorrectionentity.h>
#include <zmftozmap/colorcorrectionlayers.h>
#include <zmftozmap/postprocessdata.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{
void RawLutCheck(bool condition)
{
	if (!condition)
		std::abort();
}

const std::string& RawLutPath()
{
	static const std::string s_Path = FuzzScratchFolder("zmfrawlut") + "/lookup.raw";
	return s_Path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 18))
		return 0;
	static const bool s_bReady = ZmfFuzzStartQuiet(QUARN_BIN_DIR);
	if (!s_bReady)
		std::abort();

	std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
	if (data[0] != 0 && !bytes.empty())
	{
		std::string tiled;
		tiled.reserve(kColorCorrectionRawBytes);
		while (int(tiled.size()) < kColorCorrectionRawBytes)
			tiled.append(bytes, 0, std::min(bytes.size(), size_t(kColorCorrectionRawBytes) - tiled.size()));
		bytes.swap(tiled);
	}
	FuzzWriteFile(RawLutPath(), bytes.data(), bytes.size());

	CUtlVector<float> values;
	int32 dim = 0;
	const bool loaded = LoadColorCorrectionRaw(RawLutPath().c_str(), values, dim);
	RawLutCheck(loaded == (int(bytes.size()) == kColorCorrectionRawBytes));
	if (!loaded)
	{
		RawLutCheck(values.Count() == 0 && dim == 0);
		return 0;
	}
	RawLutCheck(dim == kColorCorrectionRawDim && values.Count() == kColorCorrectionRawBytes);
	for (int i = 0; i < values.Count(); ++i)
		RawLutCheck(values[i] == float(uint8(bytes[size_t(i)]) / 255.0));

	CPostProcessData post;
	CColorLookupColorCorrectionLayer* layer = new CColorLookupColorCorrectionLayer();
	layer->m_fileName = "materials/correction/fuzz.raw";
	layer->SetLookupTable(values.Base(), dim);
	post.m_layers.AddToTail(layer);
	RawLutCheck(layer->HasUsableTable());
	float colors[3 * 4] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.25f, 0.75f, 0.1f, 0.9f, 0.3f};
	layer->ApplyToColors(colors, 4);
	for (float c : colors)
		RawLutCheck(c >= -1e-5f && c <= 1.0f + 1e-5f);

	if (data[0] != 2)
		return 0;
	KeyValues3 root;
	CUtlString error;
	CUtlBuffer text;
	RawLutCheck(SavePostProcessDataToKV3(post, &root, &error));
	RawLutCheck(SaveKV3(g_KV3Encoding_Text, g_KV3Format_Generic, &root, &error, &text));
	return 0;
}
