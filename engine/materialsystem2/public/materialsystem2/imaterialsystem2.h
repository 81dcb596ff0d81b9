// The material system ("ZMaterialSystem2_001") as its callers here see it: whether it is connected. Drawing code
// waits for that, since the render device comes up with the connection.
#pragma once

#include <plinth0/appsystem.h>

#define MATERIALSYSTEM2_INTERFACE_VERSION "ZMaterialSystem2_001"

class IMaterialSystem2 : public IAppSystem
{
public:
	// True between Connect and Disconnect.
	virtual bool IsConnected() = 0;
};
