/*
 * Reads arbitrary bytes as the body of a DMX text document of format ztex, then resolves the
 * elements left in the data model.
 */
#include "dmxfuzzmodel.h"

#include <texturelib/dmetexture.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Byte 0 holds options: bits 0-1 the id conflict mode, bit 2 the prefix-only read. Only the
	// rest is document text.
	if (size < 1 || size > (1 << 20))
		return 0;
	LinkTextureElementFactories();
	CFuzzDataModel model;
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	buf.PutString("<!-- dmx encoding keyvalues2 1 format ztex 1 -->\n");
	buf.Put(data + 1, static_cast<int>(size - 1));
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	g_pDmxFileIO->Unserialize(buf, nullptr, "ztex", nullptr, nullptr, static_cast<DmIdConflictMode_t>(data[0] & 3), &hRoot,
		(data[0] & 4) ? DMX_READ_PREFIX_ONLY : 0);
	// Resolve every element that the read left (images size their bits here).
	for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
		 h = g_pDataModel->NextAllocatedElement(h))
		if (CDmElement* e = g_pDataModel->GetElement(h))
			e->Resolve();
	return 0;
}
