// Bytes read as untyped elements (as the converter reads old files), then brought forward by every format's update
// steps from an old version, or through the legacy updaters from a legacy header.
#include "dmxfuzzmodel.h"

#include <cstdio>

namespace
{
// Formats with update steps, then the legacy versions.
const char* const s_Formats[] = {"dmx", "krt_session", "pcf", "preset", "model", "zmap", "krt_v1", "krt_v2",
	"krt_v3", "krt_v4", "krt_v5", "krt_v6", "krt_v7", "krt_v8", "krt_v9"};
constexpr int FORMAT_COUNT = static_cast<int>(sizeof(s_Formats) / sizeof(s_Formats[0]));
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 3 || size > (1 << 20))
		return 0;
	CFuzzDataModel model;
	static bool s_bUntyped = [] {
		g_pDataModel->SetOnlyCreateUntypedElements(true, true);
		g_pDataModel->SetDefaultElementFactory(nullptr, true);
		return true;
	}();
	(void)s_bUntyped;

	// Byte 0: the format and the encoding; byte 1: the file's version.
	const char* format = s_Formats[(data[0] >> 1) % FORMAT_COUNT];
	const bool bLegacy = CDmxFileIO::IsLegacyFormat(format);
	const bool bText = !bLegacy && (data[0] & 1) == 0;
	char header[128];
	if (bLegacy)
		std::snprintf(header, sizeof(header), "<!-- DMXVersion %s -->\n", format);
	else
	{
		const IDmFormatUpdater* pUpdater = g_pDmxFileIO->FindFormatUpdater(format);
		const int version = data[1] % (pUpdater->GetCurrentVersion() + 1);
		std::snprintf(header, sizeof(header), "<!-- dmx encoding %s format %s %d -->\n",
			bText ? "keyvalues2 4" : "binary 9", format, version);
	}
	CUtlBuffer buf(0, 0, bText ? CUtlBuffer::TEXT_BUFFER : 0);
	buf.PutString(header);
	if (!bText)
		buf.PutChar(0);
	buf.Put(data + 2, static_cast<int>(size - 2));
	// The read runs the update itself: untyped elements are read in place and brought to the current version.
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	g_pDmxFileIO->Unserialize(buf, nullptr, format, nullptr, nullptr, CR_FORCE_COPY, &hRoot, 0);
	return 0;
}
