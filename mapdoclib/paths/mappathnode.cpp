// The path node: identity, tangents and their attributes, and the notifications that all end in the parent path.
#include <mapdoclib/paths/mappath.h>

#include "pathkindnames.h"

#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mathlib/vectorbasis.h>
#include <mathlib/vmatrix.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <cstdio>

// Keeps a path node's order key and a tangent vector plus type for each side, and tells the parent
// path when they change. SetTangent and SetTangentType let StoredTangentForType decide what is
// kept, then call NotifyPathOfChange, as moves and transforms do. That call informs the path first
// and marks the node for redraw second, and MarkRenderDirty passes the mark on to the path. The
// path is looked up afresh through GetParentPath each time, so a node without one still stores its
// state and the notifications simply drop out.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapPathNode, CMapPathNode, CMapEntity, 0)

namespace
{
template <typename T>
using PathNodeGetSet_t = CConcreteToolAttrGetSet<T, CMapPathNode>;

// The stored tangent for a type: normalized for Unweighted, as given for Weighted, zero otherwise.
Vector StoredTangentForType(int32 type, const Vector& v)
{
	// Only the direction counts here: (3, 0, 4) is kept as (0.6, 0, 0.8), while Weighted below
	// keeps the same vector with its length of 5.
	if (type == BEZIER_PATH_TANGENT_UNWEIGHTED)
		return NormalizedVector(v);
	if (type == BEZIER_PATH_TANGENT_WEIGHTED)
		return v;
	return Vector(0.0f, 0.0f, 0.0f);
}

Vector RotateByVMatrix(const VMatrix& m, const Vector& v)
{
	Vector out;
	VMatrixRotateVector(m, v, out);
	return out;
}

void AddTangentTypeChoices(CBaseToolAttr& attribute)
{
	attribute.AddChoice("Linear", BEZIER_PATH_TANGENT_LINEAR, "");
	attribute.AddChoice("Spline", BEZIER_PATH_TANGENT_SPLINE, "");
	attribute.AddChoice("Unweighted", BEZIER_PATH_TANGENT_UNWEIGHTED, "");
	attribute.AddChoice("Weighted", BEZIER_PATH_TANGENT_WEIGHTED, "");
}
} // namespace

// Identity ------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapPathNode::GetClassInfo()
{
	// Built on the first call rather than at start-up, so the registration below and any other
	// static initializer can ask for it in whatever order they run.
	static CMapClassInfo s_Info("CMapPathNode", "CMapEntity", &CreateMapNodeOfType<CMapPathNode>);
	// The comma expression runs SetDisplayName once, together with the initialization of this
	// static; later calls skip it.
	static const bool s_bNamed = (s_Info.SetDisplayName("Path Node"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapPathNodeRegistration(&CMapPathNode::GetClassInfo);

CMapPathNode* CMapPathNode::CreateNode(DmFileHandle_t file, const char* name, const char* creatingFile,
	int32 creatingLine)
{
	// The factory works from a type symbol and returns a general element, so the cast gives null
	// when the result is not a path node.
	return dynamic_cast<CMapPathNode*>(
		CreateMapNodeElement(GetStaticTypeSymbol(), name, file, creatingFile, creatingLine));
}

CMapPathNode* CreateMapPathNode(DmFileHandle_t file, const char* name, const char* creatingFile, int32 creatingLine)
{
	return CMapPathNode::CreateNode(file, name, creatingFile, creatingLine);
}

bool CMapPathNode::IsKindOfMapClass(const char* className) const
{
	// Compares by class-name identity; the ByName variant below compares the text without regard
	// to case, so there "cmappathnode" matches too. A null name matches neither.
	return PathKindNameMatches("CMapPathNode", className, false);
}

bool CMapPathNode::IsKindOfMapClassByName(const char* className) const
{
	return PathKindNameMatches("CMapPathNode", className, true);
}

void CMapPathNode::OnConstruction()
{
	// The base is set up first, then the node starts with Linear on both sides and zero vectors,
	// the same pair StoredTangentForType would give for Linear.
	CMapEntity::OnConstruction();
	m_OrderKey.Clear();
	m_vInTangent = Vector(0.0f, 0.0f, 0.0f);
	m_vOutTangent = Vector(0.0f, 0.0f, 0.0f);
	m_nInTangentType = BEZIER_PATH_TANGENT_LINEAR;
	m_nOutTangentType = BEZIER_PATH_TANGENT_LINEAR;
}

void CMapPathNode::SetOrderKey(const CPathNodeOrderKey& key)
{
	// Only the key changes here. A node already listed keeps its place among the children until
	// the path sorts them by key.
	m_OrderKey = key;
	// The path's bound on its nodes' keys may no longer hold.
	if (CMapPath* path = GetParentPath())
		path->ForgetNodeKeyBound();
}

CMapPath* CMapPathNode::GetParentPath() const
{
	CMapNode* parent = GetParent();
	// Only the direct parent counts, so a node with something else between it and the path has no
	// parent path. The kind check is what makes the static_cast valid.
	return parent && parent->IsKindOfMapClass("CMapPath") ? static_cast<CMapPath*>(parent) : nullptr;
}

// Attributes ----------------------------------------------------------------------------------------------------------

IToolAttr_Table* CMapPathNode::GetClassToolAttrTable()
{
	return CMapEntity::GetClassToolAttrTable();
}

void CMapPathNode::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapPathNode(out);
}

bool CMapPathNode::AreTangentTypesHidden() const
{
	const CMapPath* path = GetParentPath();
	// A node without a path shows its types, since there is no interpolation type to rule them
	// out.
	return path && path->GetInterpolationType() != PATH_INTERPOLATION_TYPE_BEZIER;
}

void CMapPathNode::GetAttributeTable_CMapPathNode(CUtlVector<IBaseToolAttr*>* out)
{
	// These attributes are static and shared by all path nodes: the getters and setters receive
	// the node to work on, so nothing about a single node may be stored in them.
	static PathNodeGetSet_t<Vector> s_InTangent(
		"inTangent", [](CMapPathNode* n) { return n->GetInTangent(); },
		[](CMapPathNode* n, const Vector& v) { n->SetInTangentVector(v); });
	static PathNodeGetSet_t<Vector> s_OutTangent(
		"outTangent", [](CMapPathNode* n) { return n->GetOutTangent(); },
		[](CMapPathNode* n, const Vector& v) { n->SetOutTangentVector(v); });
	static PathNodeGetSet_t<int32> s_InType(
		"inTangentType", [](CMapPathNode* n) { return n->GetInTangentType(); },
		[](CMapPathNode* n, int32 v) { n->SetInTangentType(v); });
	static PathNodeGetSet_t<int32> s_OutType(
		"outTangentType", [](CMapPathNode* n) { return n->GetOutTangentType(); },
		[](CMapPathNode* n, int32 v) { n->SetOutTangentType(v); });
	// Runs once for the process. Repeating it on each call would append the four choices to the
	// shared attributes again.
	static const bool s_bSetUp = [] {
		s_InTangent.m_bHiddenByDefault = true;
		s_OutTangent.m_bHiddenByDefault = true;
		s_InType.m_DisplayName = "Incoming Tangent Type";
		s_OutType.m_DisplayName = "Outgoing Tangent Type";
		AddTangentTypeChoices(s_InType);
		AddTangentTypeChoices(s_OutType);
		// Asked per node instead of fixed at set-up, because the answer follows the interpolation
		// type of that node's current path.
		s_InType.m_pfnIsHiddenByDefault = [](CMapPathNode* n) { return n->AreTangentTypesHidden(); };
		s_OutType.m_pfnIsHiddenByDefault = [](CMapPathNode* n) { return n->AreTangentTypesHidden(); };
		return true;
	}();
	(void)s_bSetUp;
	// The list receives pointers to the statics above, so whoever gets it must not delete them.
	IBaseToolAttr* all[] = {&s_InTangent, &s_OutTangent, &s_InType, &s_OutType};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}

// Tangents ------------------------------------------------------------------------------------------------------------

void CMapPathNode::NotifyPathOfChange()
{
	if (CMapPath* path = GetParentPath())
		path->OnPathNodeChanged(this);
	MarkRenderDirty(1);
}

void CMapPathNode::SetTangent(int32 side, int32 type, const Vector& vector, bool mirror)
{
	// Side 0 is incoming and 1 outgoing; any other value returns before something is written or
	// the path is told.
	if (side != 0 && side != 1)
		return;
	// Taken as a copy before any write, so the result stays right even if vector refers to one of
	// this node's own tangents.
	const Vector stored = StoredTangentForType(type, vector);
	Vector& own = side == 0 ? m_vInTangent : m_vOutTangent;
	int32& ownType = side == 0 ? m_nInTangentType : m_nOutTangentType;
	own = stored;
	ownType = type;
	// The other side gets the opposite vector and the same type, replacing what it held: an
	// incoming (0.6, 0, 0.8) gives an outgoing (-0.6, 0, -0.8).
	if (mirror)
	{
		(side == 0 ? m_vOutTangent : m_vInTangent) = -stored;
		(side == 0 ? m_nOutTangentType : m_nInTangentType) = type;
	}
	NotifyPathOfChange();
}

void CMapPathNode::SetTangentType(int32 side, int32 type)
{
	int32& ownType = side == 0 ? m_nInTangentType : m_nOutTangentType;
	// While the stored attributes are read back, the stored tangent is already the right one.
	if (GetLoadPhase() == 1)
	{
		// The vector is left alone and the path is not told during this phase.
		ownType = type;
		return;
	}
	if (type == ownType)
		return;
	// Evaluated while the old type is still set, so the new type starts from the tangent in effect
	// until now. An effective (0, 0, 8) becomes (0, 0, 1) for Unweighted, stays (0, 0, 8) for
	// Weighted and turns to zero for Linear or Spline.
	const Vector effective = EvaluateTangent(side);
	(side == 0 ? m_vInTangent : m_vOutTangent) = StoredTangentForType(type, effective);
	ownType = type;
	NotifyPathOfChange();
}

// Node overrides ------------------------------------------------------------------------------------------------------

void CMapPathNode::SetOrigin(const Vector& origin)
{
	// Compared before the base call, which would otherwise make both sides equal. An unchanged
	// origin still reaches the base but does not make the path react.
	if (origin == GetOrigin())
	{
		CMapEntity::SetOrigin(origin);
		return;
	}
	CMapEntity::SetOrigin(origin);
	NotifyPathOfChange();
}

void CMapPathNode::DoTransform(const VMatrix& m, int32 flags)
{
	CMapEntity::DoTransform(m, flags);
	// Flag 0x40 turns both tangents whatever their type, unless flag 8 is set as well.
	if ((flags & 0x40) && !(flags & 8))
	{
		m_vInTangent = RotateByVMatrix(m, m_vInTangent);
		m_vOutTangent = RotateByVMatrix(m, m_vOutTangent);
	}
	if (flags & 0x10)
	{
		// Only tangents that hold a stored vector scale with the node.
		if (m_nInTangentType == BEZIER_PATH_TANGENT_UNWEIGHTED || m_nInTangentType == BEZIER_PATH_TANGENT_WEIGHTED)
			m_vInTangent = RotateByVMatrix(m, m_vInTangent);
		if (m_nOutTangentType == BEZIER_PATH_TANGENT_UNWEIGHTED || m_nOutTangentType == BEZIER_PATH_TANGENT_WEIGHTED)
			m_vOutTangent = RotateByVMatrix(m, m_vOutTangent);
	}
	// Sent last, so that the path sees the moved node together with its finished tangents, and
	// sent even when no flag touched them.
	NotifyPathOfChange();
}

bool CMapPathNode::IsLassoSelectable() const
{
	const CMapPath* path = GetParentPath();
	return path && path->AlwaysHitTest();
}

void CMapPathNode::CopyFrom(CMapNode* other, int32 flags)
{
	// A null or different kind of source skips the path fields and goes to the base alone.
	if (other && other->IsKindOfMapClass("CMapPathNode"))
	{
		const CMapPathNode* node = static_cast<const CMapPathNode*>(other);
		// Goes through the setter so that the path drops its key bound; a plain assignment would
		// leave a stale bound behind.
		SetOrderKey(node->m_OrderKey);
		m_vInTangent = node->m_vInTangent;
		m_vOutTangent = node->m_vOutTangent;
		m_nInTangentType = node->m_nInTangentType;
		m_nOutTangentType = node->m_nOutTangentType;
	}
	CMapEntity::CopyFrom(other, flags);
}

void CMapPathNode::OnSelectionStateChanged(int32 /*state*/)
{
	// The whole path redraws its highlight.
	CMapPath* path = GetParentPath();
	if (!path)
		return;
	// This node is among the children, so it needs no mark of its own.
	CUtlVector<CMapNode*> children;
	path->GetChildren(&children);
	for (CMapNode* child : children)
		child->MarkRenderDirty(1);
}

const char* CMapPathNode::GetDescription() const
{
	const char* className = GetClassName();
	const char* nodeName = GetKeyValue("node_name");
	// Null and empty text both count as absent, which picks one of four forms: class "a" with name
	// "b" gives "a <b>", and the name alone gives "Path Node <b>".
	const bool hasClass = className && *className;
	const bool hasName = nodeName && *nodeName;
	char text[512];
	if (hasClass && hasName)
		std::snprintf(text, sizeof(text), "%s <%s>", className, nodeName);
	else if (hasClass)
		std::snprintf(text, sizeof(text), "%s", className);
	else if (hasName)
		std::snprintf(text, sizeof(text), "Path Node <%s>", nodeName);
	else
		std::snprintf(text, sizeof(text), "Path Node");
	// Kept in the node because text ends with this call. The returned pointer is good only until
	// the description is built again or the node goes away.
	m_NodeDescription = text;
	return m_NodeDescription.Get();
}

void CMapPathNode::GetRenderColor(Color* out) const
{
	GetKeyValueColor(out, "color_tint", Color(255, 255, 255, 255));
}

void CMapPathNode::MarkRenderDirty(uint32 flags)
{
	CMapEntity::MarkRenderDirty(flags);
	if (CMapPath* path = GetParentPath())
		path->MarkRenderDirty(flags);
}

void CMapPathNode::RebuildHelpers(bool flags)
{
	// Tangent handles only where the node's own tangent types count: under a piecewise Bezier path or alone.
	const CMapPath* path = GetParentPath();
	if (!path || path->GetInterpolationType() == PATH_INTERPOLATION_TYPE_BEZIER)
	{
		// Kept for the process: a helper may hold on to the record it was made from.
		static const CGameDataHelper s_TangentHandles = [] {
			CGameDataHelper record;
			record.m_Name = "pathTangents";
			return record;
		}();
		CreateHelperByName(&s_TangentHandles, 0);
	}
	CMapEntity::RebuildHelpers(flags);
}

void CMapPathNode::ApplyKeyValueEffects(const char* key, const char* value)
{
	// The base applies the key first, so the path reads the node with the new value in effect.
	CMapEntity::ApplyKeyValueEffects(key, value);
	if (CMapPath* path = GetParentPath())
		path->OnPathNodeChanged(this);
}

void CMapPathNode::OnUndoRestored()
{
	// The path is told after the base has finished its own restore work, not in the middle of it.
	CMapEntity::OnUndoRestored();
	if (CMapPath* path = GetParentPath())
		path->OnPathNodeChanged(this);
}
