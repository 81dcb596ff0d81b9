// The terrain element base: a placeless graph node that takes its space from the outermost terrain above it.
#include <mapdoclib/terrain/terrainelement.h>

#include "terrainclassinfo.h"
#include "terrainevents.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/nodes/mapelementtypes.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraininput.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

// Holds terrain elements at identity and lets them borrow their space from the terrain above, then
// walks the graph they form. Matrices and the terrain transform are read by climbing the parents
// to the topmost CMapTerrain, and the climb is repeated on each query. A new parent or entry into
// a world rereads that transform, and SetTerrainTransform passes it on only when it differs from
// the cached copy. The free functions find the set around an element, list a set's elements and
// tell those that read from a given source.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainElement, CMapTerrainElement, CMapNode, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainFeature, CMapTerrainFeature, CMapTerrainElement, 0)

IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainElement, "CMapNode")
IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainFeature, "CMapTerrainElement")

void DescribeTerrainClass(CMapClassInfo* info)
{
	// A class without a row keeps its info as it is; with a row, only the values the row really
	// carries are written, so an empty display name does not replace one already set.
	const MapClassRow_t* row = FindMapClassRow(info->GetClassName());
	if (!row)
		return;
	if (row->m_pDisplayName && row->m_pDisplayName[0])
		info->SetDisplayName(row->m_pDisplayName);
	if (row->m_pGraphCategory)
		info->SetMetadataString("terrain_elemment_graph_category", row->m_pGraphCategory);
	if (row->m_bIsGroup)
		info->SetMetadataBool("terrain_element_is_group", true);
}

// Exact comparison without tolerance, so the smallest move counts as a change. A NaN component
// never equals itself, so a transform holding one counts as changed each time it is set.
bool TerrainTransform::operator==(const TerrainTransform& other) const
{
	return m_vOrigin.x == other.m_vOrigin.x && m_vOrigin.y == other.m_vOrigin.y && m_vOrigin.z == other.m_vOrigin.z &&
		m_Angles.x == other.m_Angles.x && m_Angles.y == other.m_Angles.y && m_Angles.z == other.m_Angles.z &&
		m_vScales.x == other.m_vScales.x && m_vScales.y == other.m_vScales.y && m_vScales.z == other.m_vScales.z;
}

// Identity -------------------------------------------------------------------------------------------------------------

bool CMapTerrainElement::IsKindOfMapClassByName(const char* className) const
{
	if (!className)
		return false;
	// The own class and its map-class bases down to CMapTerrainElement, without case.
	for (const char* name = GetMapClassName(); name;)
	{
		if (Z_stricmp_fast(className, name) == 0)
			return true;
		// Tested after the match above, so CMapTerrainElement itself still answers true, while the
		// climb ends before its base: asking for CMapNode gets false here. A name without a row
		// ends the loop as well.
		if (std::strcmp(name, "CMapTerrainElement") == 0)
			break;
		const MapClassRow_t* row = FindMapClassRow(name);
		name = row ? row->m_pBaseName : nullptr;
	}
	return false;
}

void CMapTerrainElement::OnConstruction()
{
	CMapNode::OnConstruction();
	m_bNeedsUpdate = false;
	m_CachedTransform = TerrainTransform();
	m_vGraphPosition = Vec2D<float>(0.0f, 0.0f);
}

void CMapTerrainElement::OnDestruction()
{
	m_DisplayName = "";
	CMapNode::OnDestruction();
}

// Placement: pinned to identity ----------------------------------------------------------------------------------------

void CMapTerrainElement::SetOrigin(const Vector&)
{
	// The argument is ignored on purpose: whatever a caller asks for, the stored origin stays
	// zero. Angles and scales follow the same rule, with scales pinned to one, not zero.
	StorePointOrigin(Vector(0.0f, 0.0f, 0.0f));
}

void CMapTerrainElement::SetAngles(const QAngle&)
{
	StorePointAngles(QAngle(0.0f, 0.0f, 0.0f));
}

void CMapTerrainElement::SetScales(const Vector&)
{
	StorePointScales(Vector(1.0f, 1.0f, 1.0f));
}

void CMapTerrainElement::DoTransform(const VMatrix&, int32)
{
}

int32 CMapTerrainElement::GetTransformCapabilities(bool) const
{
	return 0;
}

void CMapTerrainElement::GetLocalMatrix(matrix3x4_t& out) const
{
	// The matrix is the terrain's own, so points in terrain space can be mapped straight through
	// the element. Outside a terrain it is identity, and the three variants below fall back in the
	// same way.
	if (const CMapNode* terrain = FindOutermostTerrain(this))
		terrain->GetLocalMatrix(out);
	else
		SetIdentityMatrix3x4(out);
}

void CMapTerrainElement::GetInverseLocalMatrix(matrix3x4_t& out) const
{
	if (const CMapNode* terrain = FindOutermostTerrain(this))
		terrain->GetInverseLocalMatrix(out);
	else
		SetIdentityMatrix3x4(out);
}

void CMapTerrainElement::GetLocalMatrixScaled(matrix3x4_t& out) const
{
	if (const CMapNode* terrain = FindOutermostTerrain(this))
		terrain->GetLocalMatrixScaled(out);
	else
		SetIdentityMatrix3x4(out);
}

void CMapTerrainElement::GetInverseLocalMatrixScaled(matrix3x4_t& out) const
{
	if (const CMapNode* terrain = FindOutermostTerrain(this))
		terrain->GetInverseLocalMatrixScaled(out);
	else
		SetIdentityMatrix3x4(out);
}

void CMapTerrainElement::SetParent(CMapNode* newParent)
{
	// The base must link the new parent first, because the refresh finds the terrain by climbing
	// the parent links.
	CMapNode::SetParent(newParent);
	RefreshTerrainTransform();
}

void CMapTerrainElement::OnAddedToWorld(CMapWorld* world)
{
	CMapNode::OnAddedToWorld(world);
	// Read again here because the nodes above may differ from when SetParent ran. A repeat costs
	// little, since an equal transform is dropped in SetTerrainTransform.
	RefreshTerrainTransform();
}

void CMapTerrainElement::RefreshTerrainTransform()
{
	TerrainTransform transform;
	GetTerrainTransform(&transform);
	SetTerrainTransform(transform);
}

void CMapTerrainElement::CopyFrom(CMapNode* other, int32 flags)
{
	CMapNode::CopyFrom(other, flags);
	// The base part is copied from any node, but the cast below is valid only for terrain
	// elements, so other kinds stop here.
	if (!other || other == this || !other->IsKindOfMapClass("CMapTerrainElement"))
		return;
	const CMapTerrainElement* from = static_cast<const CMapTerrainElement*>(other);
	// Stored directly and not through SetDisplayName, so copying sends no description event from
	// this step.
	m_DisplayName = from->GetElementDisplayName();
	m_vGraphPosition = from->m_vGraphPosition;
}

void CMapTerrainElement::PostLoadFromFile()
{
	CMapNode::PostLoadFromFile();
	// The base load may have stored a placement from the file; the identity is put back after it,
	// so the order matters.
	StorePointOrigin(Vector(0.0f, 0.0f, 0.0f));
	StorePointAngles(QAngle(0.0f, 0.0f, 0.0f));
	StorePointScales(Vector(1.0f, 1.0f, 1.0f));
}

void CMapTerrainElement::OnSelectionStateChanged(int32)
{
	// The terrain's grid is drawn while anything inside it is selected.
	if (CMapNode* terrain = FindOutermostTerrain(this))
		terrain->MarkRenderDirty(1);
}

// Names ----------------------------------------------------------------------------------------------------------------

const char* CMapTerrainElement::GetClassDisplayName() const
{
	// Never returns null, which GetDescription relies on when it formats the result with %s.
	const CMapClassInfo* info = GetMapClassInfo();
	const char* display = info ? info->GetDisplayName() : nullptr;
	return display ? display : "";
}

const char* CMapTerrainElement::GetDisplayName()
{
	const char* own = GetElementDisplayName();
	return own[0] ? own : GetClassDisplayName();
}

const char* CMapTerrainElement::GetDescription() const
{
	const char* own = GetElementDisplayName();
	if (!own[0])
		return GetClassDisplayName();
	// With the class name "Grass" and the own name "Meadow" this gives "Grass: Meadow". The text
	// lives in a member buffer, so the returned pointer should not be kept across another call on
	// the same element.
	m_DescriptionText.Format("%s: %s", GetClassDisplayName(), own);
	return m_DescriptionText.Get();
}

void CMapTerrainElement::SetDisplayName(const char* name)
{
	// Null counts as an empty name. The comparison respects case, so "meadow" to "Meadow" is a
	// change, and the event goes out after the store so that listeners read the new name.
	const char* text = name ? name : "";
	if (std::strcmp(text, GetElementDisplayName()) == 0)
		return;
	m_DisplayName = text;
	EventMapNodeDescriptionChanged_t changed;
	changed.m_pNode = this;
	DispatchTerrainEvent(this, changed);
}

// Terrain transform ----------------------------------------------------------------------------------------------------

void CMapTerrainElement::GetTerrainTransform(TerrainTransform* out) const
{
	*out = TerrainTransform();
	if (const CMapNode* terrain = FindOutermostTerrain(this))
	{
		out->m_vOrigin = terrain->GetOrigin();
		out->m_Angles = terrain->GetAngles();
		out->m_vScales = terrain->GetScales();
	}
}

void CMapTerrainElement::SetTerrainTransform(const TerrainTransform& transform)
{
	if (transform == m_CachedTransform)
		return;
	// The cache is updated before the callback, so a nested call with the same transform returns
	// at once and cannot recurse.
	m_CachedTransform = transform;
	OnTerrainTransformChanged(m_CachedTransform);
	MarkBoundsDirty(false);
}

// Attributes -----------------------------------------------------------------------------------------------------------

void CMapTerrainElement::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapTerrainElement(out);
}

// The attribute objects are static and shared by all elements, which is why their accessors take
// the element as an argument. The table receives pointers to them, so whoever reads it must not
// delete them.
void CMapTerrainElement::GetAttributeTable_CMapTerrainElement(CUtlVector<IBaseToolAttr*>* out)
{
	static CConcreteToolAttrGetSet<CUtlString, CMapTerrainElement> s_DisplayName(
		"displayName", [](CMapTerrainElement* e) -> const char* { return e->GetElementDisplayName(); },
		[](CMapTerrainElement* e, const char* text) { e->SetDisplayName(text); });
	static CConcreteToolAttrGetSet<Vec2D<float>, CMapTerrainElement> s_GraphPosition(
		"graphPosition", [](CMapTerrainElement* e) { return e->m_vGraphPosition; },
		[](CMapTerrainElement* e, const Vec2D<float>& v) { e->m_vGraphPosition = v; });
	// Initialising this static runs the setup once, on the first call, before the attributes are
	// handed out.
	static const bool s_bSetUp = [] {
		s_DisplayName.SetNames("displayName", "CMapTerrainElement", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
		s_DisplayName.m_DisplayName = "Name";
		s_GraphPosition.SetNames("graphPosition", "CMapTerrainElement", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
		s_GraphPosition.m_bHiddenByDefault = true;
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_DisplayName);
	out->AddToTail(&s_GraphPosition);
}

// The element graph ----------------------------------------------------------------------------------------------------

CMapNode* FindOutermostTerrain(const CMapNode* node)
{
	// The climb goes on after a hit, so with nested terrains the last one found, the topmost,
	// wins. It starts at the parent: a terrain asked about itself gets only one above it, or null.
	CMapNode* found = nullptr;
	for (CMapNode* parent = node ? node->GetParent() : nullptr; parent; parent = parent->GetParent())
	{
		if (parent->IsMapClass("CMapTerrain"))
			found = parent;
	}
	return found;
}

// Unlike FindOutermostTerrain this stops at the nearest holder. A parent element without a child
// set is passed over, and the terrain serves as the set when no group lies between.
ITerrainElementSet* GetContainingElementSet(const CMapTerrainElement* element)
{
	for (CMapNode* parent = element ? element->GetParent() : nullptr; parent; parent = parent->GetParent())
	{
		if (parent->IsMapClass("CMapTerrain"))
			return static_cast<CMapTerrain*>(parent);
		if (parent->IsKindOfMapClass("CMapTerrainElement"))
		{
			if (ITerrainElementSet* set = static_cast<CMapTerrainElement*>(parent)->GetChildElementSet())
				return set;
		}
	}
	return nullptr;
}

namespace
{
// The sets being listed, outermost first, each with its owner node and the next child to look at. A set already on
// the path is not entered again, so a malformed tree whose set holds itself cannot loop.
class CTerrainListingPath
{
public:
	struct Frame_t
	{
		ITerrainElementSet* m_pSet;
		CMapNode* m_pOwner;
		int m_nNextChild;
	};

	bool IsEmpty() const { return m_Frames.empty(); }
	Frame_t& Top() { return m_Frames.back(); }
	void Enter(ITerrainElementSet* set)
	{
		CMapNode* owner = set ? set->GetOwnerNode() : nullptr;
		if (!owner || Holds(set))
			return;
		// The counter starts at the first child and stays in the frame, so listing resumes where
		// it left off once a nested set is finished.
		m_Frames.push_back(Frame_t{set, owner, 0});
		if (!m_Deep.empty())
			m_Deep.insert(set);
		else if (m_Frames.size() > kShallowPath)
		{
			// The 17th set on the path switches to hashing: all 17 are added at once, and later
			// ones singly. Leave removes each again, so the hash set is empty only when the path
			// is, and the next path starts shallow.
			for (const Frame_t& frame : m_Frames)
				m_Deep.insert(frame.m_pSet);
		}
	}
	void Leave()
	{
		if (!m_Deep.empty())
			m_Deep.erase(m_Frames.back().m_pSet);
		m_Frames.pop_back();
	}

private:
	// A path this short is searched in place; a deeper one (a stored tree may nest its groups as deep as it likes)
	// also keeps its sets in a hash set, which then holds exactly the sets of the path.
	static constexpr size_t kShallowPath = 16;

	bool Holds(ITerrainElementSet* set) const
	{
		if (!m_Deep.empty())
			return m_Deep.count(set) != 0;
		for (const Frame_t& frame : m_Frames)
		{
			if (frame.m_pSet == set)
				return true;
		}
		return false;
	}

	std::vector<Frame_t> m_Frames;
	std::unordered_set<ITerrainElementSet*> m_Deep;
};
} // namespace

void CollectTerrainElements(ITerrainElementSet* set, CUtlVector<CMapTerrainElement*>* out, bool recursive)
{
	// Nested sets are listed depth first, each right after the element that holds it; the path lives on the heap.
	CTerrainListingPath path;
	path.Enter(set);
	while (!path.IsEmpty())
	{
		// This reference points into the path's vector, and Enter may reallocate it. It must not
		// be used after path.Enter below, which is why the child counter is advanced first.
		CTerrainListingPath::Frame_t& frame = path.Top();
		if (frame.m_nNextChild >= frame.m_pOwner->GetChildCount())
		{
			path.Leave();
			continue;
		}
		CMapNode* child = frame.m_pOwner->GetChild(frame.m_nNextChild++);
		if (!child || !child->IsKindOfMapClass("CMapTerrainElement"))
			continue;
		CMapTerrainElement* element = static_cast<CMapTerrainElement*>(child);
		// Added before its nested set is entered, so an element A holding B and C, followed by D,
		// is listed as A, B, C, D.
		out->AddToTail(element);
		if (recursive)
		{
			if (ITerrainElementSet* nested = element->GetNestedElementSet())
				path.Enter(nested);
		}
	}
}

void NotifyConsumersOfSource(ITerrainElementSet* set, const CMapNode* source)
{
	if (!set || !source || !source->IsKindOfMapClass("CMapTerrainElement"))
		return;
	const int32 id = source->GetNodeID();
	// Id 0 is not matched against inputs, so a source without an id notifies nobody.
	if (id == 0)
		return;
	CUtlVector<CMapTerrainElement*> elements;
	CollectTerrainElements(set, &elements, false);
	CUtlVector<CTerrainInput*> inputs;
	for (CMapTerrainElement* element : elements)
	{
		if (element == source)
			continue;
		// CollectInputs empties the vector first, so the shared vector holds the inputs of this
		// element alone. An element reading the source through two inputs is told twice, once for
		// each.
		CollectInputs(element, &inputs);
		for (CTerrainInput* input : inputs)
		{
			if (input && input->GetSourceNodeID() == id)
				element->OnInputChanged(input);
		}
	}
}

void CollectInputs(CMapTerrainElement* element, CUtlVector<CTerrainInput*>* out)
{
	out->RemoveAll();
	if (element)
		element->GetInputs(out);
}

int32 TerrainCountFromExtent(float extent, float step)
{
	// Written as negated comparisons so that NaN also lands here and gives 0.
	if (!(step > 0.0f) || !(extent > 0.0f) || step == std::numeric_limits<float>::infinity())
		return 0;
	// A partly filled last step counts as a whole one: extent 100 with step 16 gives 6.25, so 7.
	// Infinite or huge results fail the test below and clamp to the largest int32, before a cast
	// that would be undefined.
	const double count = std::ceil(double(extent) / double(step));
	if (!(count < double(std::numeric_limits<int32>::max())))
		return std::numeric_limits<int32>::max();
	return int32(count);
}
