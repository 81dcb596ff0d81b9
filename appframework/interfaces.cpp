// The module's interface table and its connection state.
#include <appframework/interfaces.h>

#include <appframework/postconnectcallback.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <cstring>
#include <dlfcn.h>

IApplication* g_pApplication = nullptr;
ICvar* g_pCVar = nullptr;
IStringTokenSystem* g_pStringTokenSystem = nullptr;
IProcessUtils* g_pProcessUtils = nullptr;
IResourceSystem* g_pResourceSystem = nullptr;
IResourceManifestRegistry* g_pResourceManifestRegistry = nullptr;
ISchemaSystem* g_pSchemaSystem = nullptr;

namespace
{
// Rows nobody here reads through a typed pointer.
void* s_UntypedGlobals[kInterfaceTableRows] = {};

const InterfaceGlobals_t s_InterfaceTable[kInterfaceTableRows] = {
	{"ZApplication001", reinterpret_cast<void**>(&g_pApplication)},
	{"ZEngineCvar007", reinterpret_cast<void**>(&g_pCVar)},
	{"ZStringTokenSystem001", reinterpret_cast<void**>(&g_pStringTokenSystem)},
	{"TestScriptMgr001", &s_UntypedGlobals[3]},
	{"ZProcessUtils002", reinterpret_cast<void**>(&g_pProcessUtils)},
	{"ZFileSystem017", reinterpret_cast<void**>(&g_pFullFileSystem)},
	{"ZAsyncFileSystem2_001", &s_UntypedGlobals[6]},
	{"ResourceSystem013", reinterpret_cast<void**>(&g_pResourceSystem)},
	{"ResourceManifestRegistry001", reinterpret_cast<void**>(&g_pResourceManifestRegistry)},
	{"ResourceHandleUtils001", &s_UntypedGlobals[9]},
	{"SchemaSystem_001", reinterpret_cast<void**>(&g_pSchemaSystem)},
	{"ResourceCompilerSystem001", &s_UntypedGlobals[11]},
	{"ZMaterialSystem2_001", &s_UntypedGlobals[12]},
	{"PostProcessingSystem_001", &s_UntypedGlobals[13]},
	{"InputSystemVersion001", &s_UntypedGlobals[14]},
	{"InputStackSystemVersion001", &s_UntypedGlobals[15]},
	{"RenderDeviceMgr001", &s_UntypedGlobals[16]},
	{"RenderUtils_001", &s_UntypedGlobals[17]},
	{"SoundSystem001", &s_UntypedGlobals[18]},
	{"SoundOpSystemEdit001", &s_UntypedGlobals[19]},
	{"SoundOpSystem001", &s_UntypedGlobals[20]},
	{"CalderAudio001", &s_UntypedGlobals[21]},
	{"ZP4003", &s_UntypedGlobals[22]},
	{"Localize_001", &s_UntypedGlobals[23]},
	{"ZMediaFoundation001", &s_UntypedGlobals[24]},
	{"ZAvi001", &s_UntypedGlobals[25]},
	{"ZWebm001", &s_UntypedGlobals[26]},
	{"ZBik001", &s_UntypedGlobals[27]},
	{"MeshSystem001", &s_UntypedGlobals[28]},
	{"MeshUtils001", &s_UntypedGlobals[29]},
	{"RenderDevice003", &s_UntypedGlobals[30]},
	{"ZRenderDeviceSetupV001", &s_UntypedGlobals[31]},
	{"RenderHardwareConfig002", &s_UntypedGlobals[32]},
	{"SceneSystem_002", &s_UntypedGlobals[33]},
	{"IPulseSystem_001", &s_UntypedGlobals[34]},
	{"SceneUtils_001", &s_UntypedGlobals[35]},
	{"WorldRendererMgr001", &s_UntypedGlobals[36]},
	{"AssetSystem001", &s_UntypedGlobals[37]},
	{"AssetSystemTest001", &s_UntypedGlobals[38]},
	{"ParticleSystemMgr003", &s_UntypedGlobals[39]},
	{"ZScriptManager010", &s_UntypedGlobals[40]},
	{"PropertyEditorSystem_001", &s_UntypedGlobals[41]},
	{"MATCHFRAMEWORK_001", &s_UntypedGlobals[42]},
	{"Quarn2V8System001", &s_UntypedGlobals[43]},
	{"LumiraUIEngine001", &s_UntypedGlobals[44]},
	{"LumiraUIClient001", &s_UntypedGlobals[45]},
	{"LumiraTextServices001", &s_UntypedGlobals[46]},
	{"ToolFramework2_002", &s_UntypedGlobals[47]},
	{"PhysicsBuilderMgr001", &s_UntypedGlobals[48]},
	{"VisBuilder_001", &s_UntypedGlobals[49]},
	{"BakedLODBuilderMgr001", &s_UntypedGlobals[50]},
	{"HelpSystem_001", &s_UntypedGlobals[51]},
	{"ToolSceneNodeFactory_001", &s_UntypedGlobals[52]},
	{"EconItemToolModel_001", &s_UntypedGlobals[53]},
	{"SchemaTestExternal_Two_001", &s_UntypedGlobals[54]},
	{"SchemaTestExternal_One_001", &s_UntypedGlobals[55]},
	{"AnimationSystem_001", &s_UntypedGlobals[56]},
	{"AnimationSystemUtils_001", &s_UntypedGlobals[57]},
	{"DravikMapLoader001", &s_UntypedGlobals[58]},
	{"MaterialUtils_001", &s_UntypedGlobals[59]},
	{"FontManager_001", &s_UntypedGlobals[60]},
	{"TextLayout_001", &s_UntypedGlobals[61]},
	{"AssetPreviewSystem_001", &s_UntypedGlobals[62]},
	{"AssetBrowserSystem_001", &s_UntypedGlobals[63]},
	{"AssetRenameSystem_001", &s_UntypedGlobals[64]},
	{"ZConComm001", &s_UntypedGlobals[65]},
	{"MODEL_PROCESSING_SERVICES_INTERFACE_001", &s_UntypedGlobals[66]},
	{"NetworkSystemVersion001", &s_UntypedGlobals[67]},
	{"NetworkMessagesVersion001", &s_UntypedGlobals[68]},
	{"FlattenedSerializersVersion001", &s_UntypedGlobals[69]},
	{"SerializedEntitiesVersion001", &s_UntypedGlobals[70]},
	{"DemoUpconverterVersion001", &s_UntypedGlobals[71]},
	{"Quarn2Client002", &s_UntypedGlobals[72]},
	{"Quarn2ClientUI001", &s_UntypedGlobals[73]},
	{"Quarn2ClientPrediction001", &s_UntypedGlobals[74]},
	{"Quarn2Server001", &s_UntypedGlobals[75]},
	{"Quarn2Host001", &s_UntypedGlobals[76]},
	{"Quarn2ModTools001", &s_UntypedGlobals[77]},
	{"Quarn2GameClients001", &s_UntypedGlobals[78]},
	{"Quarn2GameEntities001", &s_UntypedGlobals[79]},
	{"EngineServiceMgr001", &s_UntypedGlobals[80]},
	{"HostStateMgr001", &s_UntypedGlobals[81]},
	{"NetworkService_001", &s_UntypedGlobals[82]},
	{"NetworkClientService_001", &s_UntypedGlobals[83]},
	{"NetworkP2PService_001", &s_UntypedGlobals[84]},
	{"NetworkServerService_001", &s_UntypedGlobals[85]},
	{"ToolService_001", &s_UntypedGlobals[86]},
	{"RenderService_001", &s_UntypedGlobals[87]},
	{"StatsService_001", &s_UntypedGlobals[88]},
	{"ZProfService_001", &s_UntypedGlobals[89]},
	{"InputService_001", &s_UntypedGlobals[90]},
	{"MapListService_001", &s_UntypedGlobals[91]},
	{"GameUIService_001", &s_UntypedGlobals[92]},
	{"SoundService_001", &s_UntypedGlobals[93]},
	{"BenchmarkService001", &s_UntypedGlobals[94]},
	{"KeyValueCache001", &s_UntypedGlobals[95]},
	{"GameResourceServiceClientV001", &s_UntypedGlobals[96]},
	{"GameResourceServiceServerV001", &s_UntypedGlobals[97]},
	{"Quarn2EngineToClient001", &s_UntypedGlobals[98]},
	{"Quarn2EngineToServer001", &s_UntypedGlobals[99]},
	{"Quarn2EngineToServerStringTable001", &s_UntypedGlobals[100]},
	{"Quarn2EngineToClientStringTable001", &s_UntypedGlobals[101]},
	{"ZPhysics2_Interface_001", &s_UntypedGlobals[102]},
	{"ZPhysics2_Handle_Interface_001", &s_UntypedGlobals[103]},
	{"ModelDocUtils001", &s_UntypedGlobals[104]},
	{"AnimGraphEditorUtils001", &s_UntypedGlobals[105]},
	{"EXPORTSYSTEM_INTERFACE_VERSION_001", &s_UntypedGlobals[106]},
	{"ServerToolsInfo_001", &s_UntypedGlobals[107]},
	{"ClientToolsInfo_001", &s_UntypedGlobals[108]},
	{"Zrad3_001", &s_UntypedGlobals[109]},
	{"NavSystem001", &s_UntypedGlobals[110]},
	{"NavGameTest001", &s_UntypedGlobals[111]},
};
} // namespace

const InterfaceGlobals_t* GetInterfaceTable()
{
	return s_InterfaceTable;
}

void** FindInterfaceGlobal(const char* versionName)
{
	if (!versionName)
		return nullptr;
	for (const InterfaceGlobals_t& row : s_InterfaceTable)
		if (std::strcmp(row.m_pVersionName, versionName) == 0)
			return row.m_ppGlobal;
	return nullptr;
}

CInterfaceConnector::CInterfaceConnector(const InterfaceGlobals_t* rows, int rowCount)
    : m_pRows(rows), m_nRowCount(rowCount < kInterfaceTableRows ? rowCount : kInterfaceTableRows)
{
}

void CInterfaceConnector::Record(void** global, int32 depth)
{
	// A row belongs to the outermost live connection that filled it, so the disconnect that ends that connection
	// clears it and no global outlives the module it points into.
	for (int32 i = 0; i < m_nRegistrationCount; ++i)
		if (m_Registrations[i].m_ppGlobal == global)
		{
			if (depth < m_Registrations[i].m_nDepth)
				m_Registrations[i].m_nDepth = depth;
			return;
		}
	if (m_nRegistrationCount < kInterfaceTableRows)
		m_Registrations[m_nRegistrationCount++] = {global, depth};
}

void CInterfaceConnector::Connect(const CreateInterfaceFn* factories, int factoryCount)
{
	if (m_nRegistrationCount < 0)
		Plat_FatalError("APPSYSTEM: In ConnectInterfaces(), s_nRegistrationCount is %d!\n", m_nRegistrationCount);

	if (m_nRegistrationCount == 0)
	{
		for (int f = 0; f < factoryCount; ++f)
		{
			if (!factories[f])
				continue;
			for (int r = 0; r < m_nRowCount; ++r)
			{
				void** global = m_pRows[r].m_ppGlobal;
				if (*global)
					continue;
				*global = factories[f](m_pRows[r].m_pVersionName, nullptr);
				if (*global)
					Record(global, m_nConnectionDepth);
			}
		}
		// The module's base address stands for the module.
		Dl_info info;
		if (dladdr(reinterpret_cast<void*>(&GetInterfaceTable), &info) && info.dli_fbase)
			Plat_RegisterModule(info.dli_fbase);
	}
	else
	{
		for (int f = 0; f < factoryCount; ++f)
		{
			if (!factories[f])
				continue;
			for (int r = 0; r < m_nRowCount; ++r)
			{
				void** global = m_pRows[r].m_ppGlobal;
				*global = factories[f](m_pRows[r].m_pVersionName, nullptr);
				if (*global)
					Record(global, m_nConnectionDepth);
			}
		}
	}

	++m_nConnectionDepth;
	RunPostConnectCallbacks();
}

void CInterfaceConnector::Disconnect()
{
	// A disconnect without a connection has nothing to undo; the depth never goes below 0, so a later connection
	// still records its rows at a depth its disconnect will find.
	if (m_nConnectionDepth <= 0)
		return;
	--m_nConnectionDepth;
	for (int32 i = 0; i < m_nRegistrationCount; ++i)
		if (m_Registrations[i].m_nDepth == m_nConnectionDepth)
			*m_Registrations[i].m_ppGlobal = nullptr;
}

void CInterfaceConnector::Reconnect(CreateInterfaceFn factory, const char* versionName)
{
	if (factory)
	{
		for (int r = 0; r < m_nRowCount; ++r)
		{
			if (versionName && std::strcmp(m_pRows[r].m_pVersionName, versionName) != 0)
				continue;
			void** global = m_pRows[r].m_ppGlobal;
			*global = factory(m_pRows[r].m_pVersionName, nullptr);
			// Filled under the innermost live connection: its disconnect clears the row.
			if (*global)
				Record(global, m_nConnectionDepth > 0 ? m_nConnectionDepth - 1 : 0);
		}
	}
	RunPostConnectCallbacks();
}

CInterfaceConnector& GetInterfaceConnector()
{
	static CInterfaceConnector s_Connector(s_InterfaceTable, kInterfaceTableRows);
	return s_Connector;
}

void ConnectInterfaces(const CreateInterfaceFn* factories, int factoryCount)
{
	GetInterfaceConnector().Connect(factories, factoryCount);
}

void DisconnectInterfaces()
{
	GetInterfaceConnector().Disconnect();
}

void ReconnectInterface(CreateInterfaceFn factory, const char* versionName)
{
	GetInterfaceConnector().Reconnect(factory, versionName);
}
