// The module's interface table: one pointer per interface version the program may use, filled when the
// application connects and cleared when it disconnects. A null pointer means the service is absent.
#pragma once

#include <plinth0/interface.h>
#include <plinth0/platform.h>

class IApplication;
class ICvar;
class IStringTokenSystem;
class IProcessUtils;
class IResourceSystem;
class IResourceManifestRegistry;
class ISchemaSystem;

extern IApplication* g_pApplication;
extern ICvar* g_pCVar;
extern IStringTokenSystem* g_pStringTokenSystem;
extern IProcessUtils* g_pProcessUtils;
extern IResourceSystem* g_pResourceSystem;
extern IResourceManifestRegistry* g_pResourceManifestRegistry;
extern ISchemaSystem* g_pSchemaSystem;
// "ZFileSystem017" fills plinth0's g_pFullFileSystem (plinth0/filesystem.h).

// One row: version name and the address of the pointer it fills.
struct InterfaceGlobals_t
{
	const char* m_pVersionName;
	void** m_ppGlobal;
};

constexpr int kInterfaceTableRows = 112;

// The module's table, in its fixed order.
const InterfaceGlobals_t* GetInterfaceTable();
// The row pointer of a version name (exact, case-sensitive), or null when the table has no such row. Rows without
// a typed global above are read through this.
void** FindInterfaceGlobal(const char* versionName);

// The connection state over one table; the module's own instance serves the functions below. Several instances
// exist only in tests.
class CInterfaceConnector
{
public:
	CInterfaceConnector(const InterfaceGlobals_t* rows, int rowCount);

	void Connect(const CreateInterfaceFn* factories, int factoryCount);
	void Disconnect();
	void Reconnect(CreateInterfaceFn factory, const char* versionName);

	int32 GetRegistrationCount() const { return m_nRegistrationCount; }
	int32 GetConnectionDepth() const { return m_nConnectionDepth; }

private:
	void Record(void** global, int32 depth);

	struct Registration_t
	{
		void** m_ppGlobal;
		int32 m_nDepth;
	};

	const InterfaceGlobals_t* m_pRows;
	int m_nRowCount;
	Registration_t m_Registrations[kInterfaceTableRows];
	int32 m_nRegistrationCount = 0;
	int32 m_nConnectionDepth = 0;
};

// Fills the module's table from the factories, then runs the post-connect callbacks.
void ConnectInterfaces(const CreateInterfaceFn* factories, int factoryCount);
// Clears what the connection being left filled.
void DisconnectInterfaces();
// Refreshes every row (or only the row named) from the factory; then runs the post-connect callbacks.
void ReconnectInterface(CreateInterfaceFn factory, const char* versionName);
CInterfaceConnector& GetInterfaceConnector();
