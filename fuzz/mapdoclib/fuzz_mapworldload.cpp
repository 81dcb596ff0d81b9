// A keyvalues2 or binary DMX file (first byte picks) read through the data model; when its root is a world, the
// world's first walk, its initialisation, bounds and both save hooks run on it.
#include "../dmx/dmxfuzzmodel.h"

#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/nodes/mapworld.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2 || size > (1 << 18))
		return 0;
	// Keep the node classes' registrations linked.
	static const bool s_bLinked = CMapWorld::GetClassInfo().GetCreateFunction() && CMapTestNode::GetClassInfo().GetCreateFunction();
	(void)s_bLinked;
	CFuzzDataModel model;
	const bool bText = (data[0] & 1) != 0;
	CUtlBuffer buf(0, 0, bText ? CUtlBuffer::TEXT_BUFFER : 0);
	buf.PutString(bText ? "<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n" : "<!-- dmx encoding binary 5 format dmx 22 -->\n");
	if (!bText)
		buf.PutChar(0);
	buf.Put(data + 1, static_cast<int>(size - 1));
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	if (!g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRoot, DMX_READ_AS_IS))
		return 0;
	CMapWorld* world = g_pDataModel->GetElement<CMapWorld>(hRoot);
	if (!world)
		return 0;
	world->PostLoadFromFile();
	world->InitializeAfterLoad(nullptr);
	world->UpdateBounds(0);
	world->PreSaveToFile();
	world->PostSaveToFile();
	return 0;
}
