// KeyValues3 text stored as element attributes and read back.
#include "../dmx/dmxfuzzmodel.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <mapdoclib/nodes/elementkv3.h>
#include <plinth0/utlstring.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	CFuzzDataModel model;
	const std::string text(reinterpret_cast<const char*>(data), size);
	KeyValues3 in;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&in, &error, text.c_str()))
		return 0;
	CDmElement* element = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "node"));
	if (!element)
		return 0;
	CopyKV3ToDmAttribute(&in, "data", element);
	KeyValues3 out;
	CopyDmAttributeToKV3(element, "data", &out);
	// Stored twice over the same name: the first value is replaced.
	CopyKV3ToDmAttribute(&out, "data", element);
	return 0;
}
