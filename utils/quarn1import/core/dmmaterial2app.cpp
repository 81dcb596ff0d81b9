#include "dmmaterial2app.h"

#include "elementframework.h"

CDmMaterial2App::CDmMaterial2App(const char* appName) { SetAppName(appName); }

CDmMaterial2App::~CDmMaterial2App()
{
	if (m_bElementFrameworkStarted)
	{
		ShutdownElementFramework();
		DisconnectElementFramework();
	}
}

bool CDmMaterial2App::Init()
{
	if (!CMaterialSystem2AppSystemDict::Init())
		return false;
	if (!ConnectElementFramework() || !InitElementFramework() || !StartElementFramework())
		return false;
	m_bElementFrameworkStarted = true;
	return true;
}
