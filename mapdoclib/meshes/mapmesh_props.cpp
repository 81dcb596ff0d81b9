// The properties a mesh node adds after the mesh node base's: name, smoothing angle, tint colour and alpha, and the
// physics settings the map builder reads.
#include <mapdoclib/meshes/mapmesh.h>

#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

namespace
{
// Fixes the node type once, so each attribute below names just its value type and reaches the node
// through the pointer handed to its lambdas.
template <typename T>
using MeshGetSet_t = CConcreteToolAttrGetSet<T, CMapMesh>;

// Fills the display fields and returns the same attribute with its concrete type, so a caller can
// chain one more member or call, such as setting m_DefaultValue. A null group leaves m_GroupName
// as it was.
template <typename Attr>
Attr& Describe(Attr& attribute, const char* label, const char* group, int32 sortPriority)
{
	attribute.m_DisplayName = label;
	if (group)
		attribute.m_GroupName = group;
	attribute.m_nSortPriority = sortPriority;
	return attribute;
}

// Holds the physics type rows in the form the enum description returns. The array is a function
// static, filled on the first call, so the returned pointer outlives the call and every caller
// shares the same rows.
const ToolAttrEnumRow_t* PhysicsTypeRows(int* count)
{
	static ToolAttrEnumRow_t s_Rows[5];
	static const bool s_bFilled = [] {
		int n = 0;
		const DravikMeshPhysicsTypeRow_t* rows = GetDravikMeshPhysicsTypeRows(&n);
		// The second bound protects the five-slot array: a source of seven rows would fill slots 0
		// to 4 and leave the last two out.
		for (int i = 0; i < n && i < 5; ++i)
			s_Rows[i] = ToolAttrEnumRow_t{rows[i].m_nValue, rows[i].m_pszName, rows[i].m_pszDisplayName,
				rows[i].m_pszDescription};
		return true;
	}();
	(void)s_bFilled;
	*count = 5;
	return s_Rows;
}

// Appends one choice per source row and does not clear the list first. It reads the source table
// directly, so the five-slot limit of PhysicsTypeRows does not apply here.
void PhysicsTypeChoices(CMapMesh* /*node*/, CUtlVector<ToolAttrChoice_t<DravikMeshPhysicsType_t>>* out)
{
	int count = 0;
	const DravikMeshPhysicsTypeRow_t* rows = GetDravikMeshPhysicsTypeRows(&count);
	for (int i = 0; i < count; ++i)
	{
		// The reference points into the list's own storage, which a later AddToTail may move, so
		// it is taken anew for each row.
		ToolAttrChoice_t<DravikMeshPhysicsType_t>& choice = (*out)[out->AddToTail()];
		choice.m_Value = rows[i].m_nValue;
		choice.m_sLabel = rows[i].m_pszDisplayName;
		choice.m_sDescription = rows[i].m_pszDescription;
		choice.m_nNumericValue = rows[i].m_nValue;
	}
}

bool EmptyName(CMapMesh* /*node*/, CUtlString* out)
{
	*out = "";
	return true;
}
} // namespace

const ToolAttrEnumRow_t* ToolAttrEnumDesc<DravikMeshPhysicsType_t>::Rows(int* count)
{
	return PhysicsTypeRows(count);
}

void ToolAttrParseValue(const char* text, DravikMeshPhysicsType_t* out)
{
	*out = DravikMeshPhysicsTypeFromString(text);
}

IToolAttr_Table* CMapMesh::GetClassToolAttrTable()
{
	return CMapMeshBase::GetClassToolAttrTable();
}

// The order of these calls is the order of the list: general node attributes first, then those of
// the mesh base, then this class's own.
void CMapMesh::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapMeshBase(out);
	GetAttributeTable_CMapMesh(out);
}

// The attributes are function statics shared by all mesh nodes: they capture no node and get it as
// an argument on each read or write. The appended pointers therefore stay valid after the call and
// must not be deleted by the receiver. Each further call appends the same twelve pointers again.
void CMapMesh::GetAttributeTable_CMapMesh(CUtlVector<IBaseToolAttr*>* out)
{
	static MeshGetSet_t<CUtlString> s_Name(
		"name", [](CMapMesh* n) { return n->GetName(); }, [](CMapMesh* n, const char* v) { n->SetName(v); });
	static MeshGetSet_t<float> s_SmoothingAngle(
		"smoothingAngle", [](CMapMesh* n) { return n->GetSmoothingAngle(); },
		[](CMapMesh* n, float v) { n->SetSmoothingAngle(v); });
	static MeshGetSet_t<Color> s_RenderColor(
		"rendercolor",
		[](CMapMesh* n) {
			// GetRenderColor writes through a pointer, so a local is needed to return the colour
			// by value.
			Color c;
			n->GetRenderColor(&c);
			return c;
		},
		[](CMapMesh* n, const Color& c) { n->SetRenderColor(c); });
	static MeshGetSet_t<uint8> s_RenderAmount(
		"renderAmt", [](CMapMesh* n) { return n->GetRenderAmount(); },
		[](CMapMesh* n, uint8 v) { n->SetRenderAmount(v); });
	static MeshGetSet_t<DravikMeshPhysicsType_t> s_PhysicsType(
		"physicsType", [](CMapMesh* n) { return n->GetPhysicsTypeSetting(); },
		[](CMapMesh* n, DravikMeshPhysicsType_t v) { n->SetPhysicsTypeSetting(v); });
	static MeshGetSet_t<CUtlString> s_CollisionProperty(
		"physicsCollisionProperty", [](CMapMesh* n) { return n->GetPhysicsCollisionProperty(); },
		[](CMapMesh* n, const char* v) { n->SetPhysicsCollisionProperty(v); });
	static MeshGetSet_t<CUtlString> s_Group(
		"physicsGroup", [](CMapMesh* n) { return n->GetPhysicsGroup(); },
		[](CMapMesh* n, const char* v) { n->SetPhysicsGroup(v); });
	static MeshGetSet_t<CUtlString> s_InteractsAs(
		"physicsInteractsAs", [](CMapMesh* n) { return n->GetPhysicsInteractsAs(); },
		[](CMapMesh* n, const char* v) { n->SetPhysicsInteractsAs(v); });
	static MeshGetSet_t<CUtlString> s_InteractsWith(
		"physicsInteractsWith", [](CMapMesh* n) { return n->GetPhysicsInteractsWith(); },
		[](CMapMesh* n, const char* v) { n->SetPhysicsInteractsWith(v); });
	static MeshGetSet_t<CUtlString> s_InteractsExclude(
		"physicsInteractsExclude", [](CMapMesh* n) { return n->GetPhysicsInteractsExclude(); },
		[](CMapMesh* n, const char* v) { n->SetPhysicsInteractsExclude(v); });
	static MeshGetSet_t<bool> s_SimplificationOverride(
		"physicsSimplificationOverride", [](CMapMesh* n) { return n->GetPhysicsSimplificationOverride(); },
		[](CMapMesh* n, bool v) { n->SetPhysicsSimplificationOverride(v); });
	static MeshGetSet_t<float> s_SimplificationError(
		"physicsSimplificationError", [](CMapMesh* n) { return n->GetPhysicsSimplificationError(); },
		[](CMapMesh* n, float v) { n->SetPhysicsSimplificationError(v); });

	// The initialiser runs once, on the first call, and must stay below the attributes it fills
	// in. Without this guard each call would append the metadata values again.
	static const bool s_bSetUp = [] {
		Describe(s_Name, "Name", nullptr, 2).AppendMetadataValue("serialization_disabled", true);
		// The name's default comes from a function, unlike the constants given to the smoothing
		// angle or colour below.
		s_Name.m_pfnGetDefaultValue = &EmptyName;
		Describe(s_SmoothingAngle, "Smoothing Angle", nullptr, 2).m_DefaultValue = 40.0f;
		Describe(s_RenderColor, "Color", nullptr, 2).AppendMetadataValue("allow_linking", true);
		// The attribute is called "rendercolor" while this metadata value says "tintColor", so the
		// two strings have to be kept apart when either is edited.
		s_RenderColor.AppendMetadataValue("serialization_name", "tintColor");
		s_RenderColor.m_DefaultValue = Color(255, 255, 255, 255);
		Describe(s_RenderAmount, "Alpha", nullptr, 2).m_DefaultValue = 255;
		Describe(s_PhysicsType, "Physics Type", "Physics", 1).m_DefaultValue = DRAVIK_MESH_PHYSICS_DEFAULT;
		// The choice list is produced on request by this callback rather than stored in the
		// attribute.
		s_PhysicsType.m_pfnGetChoices = &PhysicsTypeChoices;
		Describe(s_CollisionProperty, "Collision Property Override", "Physics", 1).m_Description =
			"If specified, provides the name of an entry in scripts/collision_properties.txt that specifies the "
			"collision group and interaction layers to use, rather than those specified in the material. ";
		s_CollisionProperty.AppendMetadataValue("fgd_type", int32(48));
		Describe(s_Group, "Collision Group Override", "Physics", 1).m_Description =
			"Directly specifies the name of a collision group to assign to the mesh, replaces any group specified by "
			"the material or collision property.";
		Describe(s_InteractsAs, "Additional Interacts As", "Physics", 1).m_Description =
			"Specifies additional interaction layers to append to the set of Interacts As layers assigned to the mesh.";
		const char* interactsWithHelp = "Specifies additional interaction layers to append to the set of Interacts With "
										"layers assigned to the mesh.";
		Describe(s_InteractsWith, "Additional Interacts With", "Physics", 1).m_Description = interactsWithHelp;
		Describe(s_InteractsExclude, "Additional Interacts Exclude", "Physics", 1).m_Description = interactsWithHelp;
		Describe(s_SimplificationOverride, "Physics Simplification Override", "Physics", 1);
		Describe(s_SimplificationError, "Physics Simplification Error", "Physics", 1);
		return true;
	}();
	(void)s_bSetUp;

	// The attributes are different template instances, so they are gathered through their common
	// base pointer. A new attribute must be added here as well, or it is set up but does not reach
	// the list.
	IBaseToolAttr* all[] = {&s_Name, &s_SmoothingAngle, &s_RenderColor, &s_RenderAmount, &s_PhysicsType,
		&s_CollisionProperty, &s_Group, &s_InteractsAs, &s_InteractsWith, &s_InteractsExclude,
		&s_SimplificationOverride, &s_SimplificationError};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}
