// The "ZStringTokenSystem001" application system: tokens need no set-up here, so it only takes part in the
// application-system life cycle.
#pragma once

#include <plinth0/appsystem.h>

#define STRINGTOKENSYSTEM_INTERFACE_VERSION "ZStringTokenSystem001"

class IStringTokenSystem : public IAppSystem
{
};
