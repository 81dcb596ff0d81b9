#include <dmserializers/dmformatupdaters.h>
#include <dmserializers/dmserializerbinary.h>
#include <dmserializers/dmserializerkeyvalues.h>
#include <dmserializers/dmserializerkeyvalues2.h>
#include <dmserializers/dmserializers.h>

#include "importkrt.h"

#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>

#include <plinth0/filesystem.h>
#include <plinth0/logging.h>

#include <cstring>

namespace
{
CDmSerializers s_DmSerializers;
CDmSerializerKeyValues2 s_KeyValues2(0);
CDmSerializerKeyValues2 s_KeyValues2Flat(1);
CDmSerializerKeyValues2 s_KeyValues2NoIds(2);
CDmSerializerBinary s_Binary(0);
CDmSerializerBinary s_BinarySeqIds(1);
} // namespace

CDmSerializers* g_pDmSerializers = &s_DmSerializers;

void InstallDmxEncodings()
{
	InstallKeyValuesSerializer(*g_pDmxFileIO);
	g_pDmxFileIO->AddSerializer(&s_KeyValues2);
	g_pDmxFileIO->AddSerializer(&s_KeyValues2Flat);
	g_pDmxFileIO->AddSerializer(&s_KeyValues2NoIds);
	g_pDmxFileIO->AddSerializer(&s_Binary);
	g_pDmxFileIO->AddSerializer(&s_BinarySeqIds);
}

void InstallDmxFormatUpdaters()
{
	// The legacy updaters come first: a legacy file is brought to the last legacy version before the "dmx" steps.
	InstallDmxLegacyUpdaters();
	for (int i = 0; i < GetDmFormatUpdaterCount(); ++i)
		if (!g_pDmxFileIO->FindFormatUpdater(GetDmFormatUpdater(i)->GetName()))
			g_pDmxFileIO->AddFormatUpdater(GetDmFormatUpdater(i));
}

bool CDmSerializers::Connect(CreateInterfaceFn factory)
{
	if (!factory || !factory(FILESYSTEM_INTERFACE_VERSION, nullptr))
	{
		Warning("DmSerializers needs the file system to function");
		return false;
	}
	InstallDmElementFactories();
	return true;
}

void* CDmSerializers::QueryInterface(const char* interfaceName)
{
	return interfaceName && std::strcmp(interfaceName, DMSERIALIZERS_INTERFACE_VERSION) == 0 ? this : nullptr;
}

int CDmSerializers::Init()
{
	// The encodings live in this library, so they are registered here rather than by the data model's own Init.
	if (!g_pDmxFileIO->FindSerializer("binary"))
		InstallDmxEncodings();
	InstallDmxFormatUpdaters();
	return INIT_OK;
}
