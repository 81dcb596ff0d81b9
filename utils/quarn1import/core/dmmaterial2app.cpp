#include "dmmaterial2app.h"

#include "elementframework.h"

#include <plinth0/appsystem.h>

namespace Importer = ImporterElementFramework;

CDmMaterial2App::CDmMaterial2App(const char* appName) { SetAppName(appName); }

CDmMaterial2App::~CDmMaterial2App()
{
	// The framework goes before the dictionary that unloads the file system it was connected to.
	if (m_bElementFrameworkConnected)
	{
		Importer::ShutdownElementFramework();
		Importer::DisconnectElementFramework();
	}
}

bool CDmMaterial2App::Init()
{
	if (!CMaterialSystem2AppSystemDict::Init())
		return false;
	if (!Importer::ConnectElementFramework(GetFactory()))
		return false;
	m_bElementFrameworkConnected = true;
	return Importer::InitElementFramework() == INIT_OK && Importer::StartElementFramework();
}
