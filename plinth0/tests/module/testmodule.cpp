// A tiny loadable module for the module-loading tests.
#include <cstring>

namespace
{
int s_nInterface = 1234;
}

extern "C" __attribute__((visibility("default"))) void* CreateInterface(const char* version, int* returnCode)
{
	// The null test comes first because strcmp must not be given null. The match is exact, so
	// another letter case is refused.
	const bool known = version && std::strcmp(version, "PlinthTestModule001") == 0;
	if (returnCode)
		*returnCode = known ? 0 : 1;
	return known ? &s_nInterface : nullptr;
}

extern "C" __attribute__((visibility("default"))) int PlinthTestModule_Answer()
{
	return 42;
}
