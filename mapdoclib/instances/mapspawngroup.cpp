// The spawn group: a group whose entities compile into the entity lump "map_sg_<name>".
#include <mapdoclib/instances/mapspawngroup.h>

#include <mapdoclib/nodes/mapnodefactory.h>

#include <datamodel/dmelementfactory.h>
#include <plinth0/strtools_text.h>

#include <cstdio>

// Defines a group that names its own entity lump and describes itself by its number of children.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapSpawnGroup, CMapSpawnGroup, CMapGroup, 0)

const CMapClassInfo& CMapSpawnGroup::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapSpawnGroup", "CMapGroup", &CreateMapNodeOfType<CMapSpawnGroup>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Spawn Group"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapSpawnGroupRegistration(&CMapSpawnGroup::GetClassInfo);

bool CMapSpawnGroup::IsKindOfMapClassByName(const char* className) const
{
	return className &&
		(Z_stricmp_fast(className, "CMapSpawnGroup") == 0 || CMapGroup::IsKindOfMapClassByName(className));
}

CMapSpawnGroup* CreateMapSpawnGroup(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	// The result is null when the created element is not a spawn group, so callers must check it.
	return dynamic_cast<CMapSpawnGroup*>(
		CreateMapNodeElement(CMapSpawnGroup::GetStaticTypeSymbol(), name, file, sourceFile, line));
}

bool CMapSpawnGroup::GetEntityLumpName(CUtlString* out)
{
	// A group named "intro" gives "map_sg_intro". The name goes in unchanged, so two groups of one
	// name give the same lump name.
	out->Format("map_sg_%s", GetName());
	return true;
}

const char* CMapSpawnGroup::GetDescription() const
{
	// The text lives in a buffer of the node: the pointer lasts as long as the node, but the next
	// call overwrites the contents.
	std::snprintf(m_szSpawnGroupDescription, sizeof(m_szSpawnGroupDescription), "Spawn Group (%d objects)",
		GetChildCount());
	return m_szSpawnGroupDescription;
}
