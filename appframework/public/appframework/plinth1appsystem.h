// Level-1 application systems: connecting one fills the module's interface table, disconnecting undoes it.
#pragma once

#include <appframework/interfaces.h>
#include <plinth0/appsystem.h>

template <typename IInterface, int Unused = 0> class CPlinth1AppSystem : public CPlinth0AppSystem<IInterface, Unused>
{
public:
	bool Connect(CreateInterfaceFn factory) override
	{
		ConnectInterfaces(&factory, 1);
		return true;
	}
	void Disconnect() override { DisconnectInterfaces(); }
	void Reconnect(CreateInterfaceFn factory, const char* interfaceName) override
	{
		ReconnectInterface(factory, interfaceName);
	}
	int GetLevel() override { return 1; }
};
