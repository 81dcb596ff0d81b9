// The registry entries of the eleven helper kinds, in their fixed order. Kinds whose classes live with other code
// (the model helper, the bake resources, the particle preview) go through a slot that their code fills.
#include <mapdoclib/entities/basehelper.h>

#include <gamedata/gamedataclass.h>
#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/lighthelpers.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools.h>

namespace
{
struct InstalledKind_t
{
	const char* m_pName;
	EntityHelperCreateFn_t m_pCreateFn;
};

// The kinds whose create functions are installed from outside.
InstalledKind_t g_InstalledKinds[] = {
	{"model", nullptr},
	{"editormodel", nullptr},
	{"studio", nullptr},
	{"studioprop", nullptr},
	{"bakeresource", nullptr},
	{"particle", nullptr},
};

template <int Index>
CBaseHelper* CreateInstalledKind(const CGameDataHelper* declaration, CMapNode* owner)
{
	EntityHelperCreateFn_t createFn = g_InstalledKinds[Index].m_pCreateFn;
	return createFn ? createFn(declaration, owner) : nullptr;
}

struct HelperKind_t
{
	const char* m_pName;
	uint32 m_nLevel;
	MapHelperCreateFn_t m_pCreateFn;
};

const HelperKind_t g_HelperKinds[] = {
	{"model", 2, &CreateInstalledKind<0>},
	{"editormodel", 1, &CreateInstalledKind<1>},
	{"studio", 1, &CreateInstalledKind<2>},
	{"studioprop", 1, &CreateInstalledKind<3>},
	{"light", 1, &CreateLightHelper},
	{"bakeskylight", 2, &CreateBakeSkyLightHelper},
	{"wirebox", 0, &CreateWireBoxHelper},
	{"wirebox_local", 0, &CreateWireBoxHelper},
	{"particle", 1, &CreateInstalledKind<5>},
	{"sequenceList", 0, &CreateSequenceListHelper},
	{"bakeresource", 2, &CreateInstalledKind<4>},
};
} // namespace

void RegisterEntityHelperKinds()
{
	static const bool s_bRegistered = [] {
		for (const HelperKind_t& kind : g_HelperKinds)
			CMapNodeFactory::RegisterHelperFactory(kind.m_pName, kind.m_pCreateFn, kind.m_nLevel, 0);
		return true;
	}();
	(void)s_bRegistered;
}

bool SetEntityHelperCreateFunction(const char* kindName, EntityHelperCreateFn_t createFn)
{
	for (InstalledKind_t& kind : g_InstalledKinds)
	{
		if (kindName && Z_stricmp_fast(kind.m_pName, kindName) == 0)
		{
			kind.m_pCreateFn = createFn;
			return true;
		}
	}
	return false;
}
