// plinth0's own exported factory and the application systems it answers for.
#include <plinth0/interface.h>
#include <plinth0/stringtokensystem.h>

namespace
{
class CStringTokenSystem final : public CBaseAppSystem<IStringTokenSystem>
{
public:
	// Tokens are computed from their text wherever they are needed: there is no table to set up.
	void InitStringTokens() override {}
};

CStringTokenSystem s_StringTokenSystem;
} // namespace

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CStringTokenSystem, IStringTokenSystem, STRINGTOKENSYSTEM_INTERFACE_VERSION,
                                  s_StringTokenSystem);

extern "C" void* Plinth0_CreateInterface(const char* name, int* returnCode)
{
	return CreateInterfaceFromRegistry(name, returnCode);
}

extern "C" void* CreateInterface(const char* name, int* returnCode)
{
	return Plinth0_CreateInterface(name, returnCode);
}
