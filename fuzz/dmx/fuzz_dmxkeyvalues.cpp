#include "dmxfuzzmodel.h"

// Plain KeyValues text read through the "keyvalues" import encoding, then written back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 20))
		return 0;
	CFuzzDataModel model;
	CUtlBuffer buf(data, static_cast<int>(size), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	if (!g_pDmxFileIO->Unserialize(buf, "keyvalues", "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRoot, DMX_READ_AS_IS))
		return 0;
	CUtlBuffer out(0, 0, CUtlBuffer::TEXT_BUFFER);
	g_pDmxFileIO->Serialize(out, "keyvalues", "dmx", hRoot);
	return 0;
}
