// KV3 text read as a smart-prop instance's stored output: loaded, saved, loaded into a second instance and saved
// again; both saves must be equal. The parts are then loaded without cache (every item null), queried by index and
// given per-vertex data, which an instance without items takes only when there are no values.
#include <keyvalues3/kv3file.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <plinth0/logging.h>
#include <plinth0/utlstring.h>

#include <cstdlib>
#include <cstring>

namespace
{
CUtlString SaveText(const CMapSmartPropInstance& instance, KeyValues3* out)
{
	instance.SaveOutputToKV3(out);
	CUtlString text;
	SaveKV3Text_NoHeader(out, nullptr, &text);
	return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	static const bool s_bQuiet = [] {
		LoggingSystem_PushLoggingState(false, true);
		return true;
	}();
	(void)s_bQuiet;

	KeyValues3 input;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&input, &error, reinterpret_cast<const char*>(data), int(size), "fuzz"))
		return 0;

	CMapSmartPropInstance first(nullptr, CMapInstancePath());
	first.LoadOutputFromKV3(&input);
	KeyValues3 saved;
	const CUtlString firstText = SaveText(first, &saved);

	CMapSmartPropInstance second(nullptr, CMapInstancePath());
	second.LoadOutputFromKV3(&saved);
	KeyValues3 savedAgain;
	const CUtlString secondText = SaveText(second, &savedAgain);
	if (strcmp(firstText.Get() ? firstText.Get() : "", secondText.Get() ? secondText.Get() : "") != 0)
		std::abort();

	second.LoadParts(nullptr);
	if (second.GetItemCount() != second.GetPartCount())
		std::abort();
	SmartPropElementPath_t path;
	for (int i = -1; i <= second.GetPartCount(); ++i)
	{
		const bool valid = i >= 0 && i < second.GetPartCount();
		if ((second.GetPart(i) != nullptr) != valid || second.GetItem(i) != nullptr)
			std::abort();
		second.FindElementRecordForPart(i, path);
	}
	const Vector4D values[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
	if (!second.SetPerVertexData(SMARTPROP_PER_VERTEX_STORE, values, 0) ||
		second.SetPerVertexData(SMARTPROP_PER_VERTEX_PREVIEW, values, 2))
		std::abort();
	CUtlVector<CUtlString> surfaces;
	second.CollectSurfacePropertyOverrides(surfaces);
	second.CopyOutputFrom(first);
	return 0;
}
