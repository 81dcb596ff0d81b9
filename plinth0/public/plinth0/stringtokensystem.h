// The "ZStringTokenSystem001" application system: it takes part in the application-system life cycle, and the
// level-2 dictionary initialises it once its file system and search paths are set up.
#pragma once

#include <plinth0/appsystem.h>

#define STRINGTOKENSYSTEM_INTERFACE_VERSION "ZStringTokenSystem001"

class IStringTokenSystem : public IAppSystem
{
public:
	virtual void InitStringTokens() = 0;
};
