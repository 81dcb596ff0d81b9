// The serializers app system ("ZDmSerializers001"): registers the DMX encodings and the 31 format updaters with the
// data model's DMX registries.
#pragma once

#include <plinth0/appsystem.h>

constexpr const char* DMSERIALIZERS_INTERFACE_VERSION = "ZDmSerializers001";

class CDmSerializers : public CBaseAppSystem<IAppSystem>
{
public:
	// Needs the file system ("ZFileSystem017"); installs the element factories.
	bool Connect(CreateInterfaceFn factory) override;
	void* QueryInterface(const char* interfaceName) override;
	// Registers the encodings, then the format updaters in table order.
	int Init() override;
};

extern CDmSerializers* g_pDmSerializers;

// The six encodings in the data model's order: the keyvalues import, the three keyvalues2 modes, "binary",
// "binary_seqids". Registering twice is harmless (the registry keeps the first object of a name).
void InstallDmxEncodings();
// The nine legacy updaters "krt_v1" to "krt_v9", then the 31 format updaters in table order.
void InstallDmxFormatUpdaters();
