// The manifest instance: an entity under its own type name, with its own kind answers and the manifest link.
#include <mapdoclib/transform/manifestinstance.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>

// Answers kind questions from one flat table of class names instead of asking the base class, so a
// kind missing from the table is denied even if a base class would accept it. The link to a
// manifest entry starts out null and is read only to tell whether that entry can be used.
IMPLEMENT_ELEMENT_FACTORY_LIST(CManifestInstance, CManifestInstance, CMapEntity, 0)

namespace
{
const char* const s_KindNames[] = {"CManifestInstance", "CMapEntity", "CMapGameDataNode", "CMapEntityIONode"};
} // namespace

const CMapClassInfo& CManifestInstance::GetClassInfo()
{
	static const CMapClassInfo s_Info("CManifestInstance", "CMapEntity", &CreateMapNodeOfType<CManifestInstance>);
	return s_Info;
}

static CMapClassRegistration s_ManifestInstanceRegistration(&CManifestInstance::GetClassInfo);

CManifestInstance* CManifestInstance::CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile,
	int32 creatingLine)
{
	return dynamic_cast<CManifestInstance*>(
		CreateMapNodeElement(GetStaticTypeSymbol(), name, file, creatingFile, creatingLine));
}

bool CManifestInstance::IsKindOfMapClass(const char* className) const
{
	for (const char* name : s_KindNames)
	{
		if (MapClassNameEquals(className, name))
			return true;
	}
	return false;
}

bool CManifestInstance::IsKindOfMapClassByName(const char* className) const
{
	// Null is turned away before the loop because the comparison reads the string. Letter case
	// does not matter here.
	if (!className)
		return false;
	for (const char* name : s_KindNames)
	{
		if (Z_stricmp_fast(className, name) == 0)
			return true;
	}
	return false;
}

void CManifestInstance::OnConstruction()
{
	CMapEntity::OnConstruction();
	m_pManifestEntry = nullptr;
}

bool CManifestInstance::IsManifestEntryUsable() const
{
	const ManifestEntry_t* entry = m_pManifestEntry;
	// The entry's own exclusion and its parent's each veto it, even when it is enabled. Without a
	// linked entry the answer is false.
	return entry && !entry->m_bExcluded && !entry->m_bParentExcluded && entry->m_bEnabled;
}
