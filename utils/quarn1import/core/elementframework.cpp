#include "elementframework.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>
#include <dmserializers/dmserializers.h>
#include <plinth0/appsystem.h>

namespace
{
bool s_bConnected = false;
bool s_bInitialized = false;
} // namespace

namespace ImporterElementFramework
{
bool ConnectElementFramework(CreateInterfaceFn factory)
{
	if (s_bConnected)
		return true;
	// The data model and the element framework first: the serializers register into the data model's registries.
	if (!::ConnectElementFramework(factory))
		return false;
	if (!g_pDmSerializers->Connect(factory))
	{
		::DisconnectElementFramework();
		return false;
	}
	s_bConnected = true;
	return true;
}

int InitElementFramework()
{
	if (s_bInitialized)
		return INIT_OK;
	int result = ::InitElementFramework();
	if (result != INIT_OK)
		return result;
	result = g_pDmSerializers->Init();
	if (result != INIT_OK)
		return result;
	s_bInitialized = true;
	return INIT_OK;
}

bool StartElementFramework()
{
	// A data model shut down earlier in the process dropped its factories; the registration list is walked again.
	if (!g_pDataModel->HasElementFactory("DmElement"))
		ResetDmElementFactoryInstallation();
	InstallDmElementFactories();
	return g_pDataModel->HasElementFactory("DmElement");
}

void ShutdownElementFramework()
{
	g_pDmSerializers->Shutdown();
	::ShutdownElementFramework();
	s_bInitialized = false;
}

void DisconnectElementFramework()
{
	g_pDmSerializers->Disconnect();
	::DisconnectElementFramework();
	s_bConnected = false;
}

void FlushElementFrameworkChanges() { g_pDmElementFramework->FlushChanges(); }

void ConfigureElementFrameworkForImport()
{
	g_pDataModel->SetDefaultElementFactory(nullptr, false);
	g_pDataModel->SetUndoEnabled(false);
}

bool IsElementFrameworkConnected() { return s_bConnected; }
} // namespace ImporterElementFramework
