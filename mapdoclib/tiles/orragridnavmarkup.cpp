// The grid-nav markup node: identity, registration and copies.
#include <mapdoclib/tiles/orragridnavmarkup.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapOrraGridnavMarkup, CMapOrraGridnavMarkup, CMapNode, 0)

const CMapClassInfo& CMapOrraGridnavMarkup::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapOrraGridnavMarkup", "CMapNode", &CreateMapNodeOfType<CMapOrraGridnavMarkup>);
	// The comma expression makes the static's initialiser call SetDisplayName, so the name is set
	// once, on the first call, and each later call returns the same object.
	static const bool s_bNamed = (s_Info.SetDisplayName("Grid Nav Markup"), true);
	(void)s_bNamed;
	return s_Info;
}

// Only the function's address is handed over here; the class info itself is built when somebody
// first calls it.
static CMapClassRegistration s_MapOrraGridnavMarkupRegistration(&CMapOrraGridnavMarkup::GetClassInfo);

bool CMapOrraGridnavMarkup::IsKindOfMapClassByName(const char* className) const
{
	// A null name is no match. The comparison ignores case and knows this one class name, not its
	// base.
	return className && Z_stricmp_fast(className, "CMapOrraGridnavMarkup") == 0;
}

CMapOrraGridnavMarkup* CreateMapOrraGridnavMarkup(DmFileHandle_t file, const char* name, const char* sourceFile,
	int line)
{
	// The result is null when the created element is not of this type.
	return dynamic_cast<CMapOrraGridnavMarkup*>(
		CreateMapNodeElement(CMapOrraGridnavMarkup::GetStaticTypeSymbol(), name, file, sourceFile, line));
}

void CMapOrraGridnavMarkup::CopyFrom(CMapNode* other, int32 flags)
{
	// The kind test is what makes the static_cast valid. The base copy below runs in every case,
	// also when the grid-nav data was skipped.
	if (other && other != this && other->IsKindOfMapClass("CMapOrraGridnavMarkup"))
		m_GridNavData.RestoreFromUndoCopy(&static_cast<CMapOrraGridnavMarkup*>(other)->m_GridNavData);
	CMapNode::CopyFrom(other, flags);
}
