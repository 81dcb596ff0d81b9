// The lattice deformer: identity, its division and interpolation attributes, resampling the shape onto a new grid,
// and keeping control points and locator children in step.
#include <mapdoclib/transform/mapdeformerlattice.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/transform/maplatticecontrolpointlocator.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <algorithm>

// Shapes a grid of control points through its division counts, its interpolation mode and locator
// child nodes that stand for single points. Data runs both ways: a new grid or a copied lattice
// rebuilds the locators, while a moved locator or lattice has its points read back from the
// locators. Whatever changes the points or the interpolation ends by marking the drawing dirty and
// invalidating the deformed nodes below. During a division edit, m_Baseline holds the starting
// shape between BeginDivisionEdit and EndDivisionEdit.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapDeformerLattice, CMapDeformerLattice, CMapDeformer, 0)

namespace
{
// All four modes are named here, although the property panel offers only two of them as choices.
const ToolAttrEnumRow_t s_InterpolationRows[] = {
	{CLatticeDeformer::LINEAR, "LINEAR", "Linear", ""},
	{CLatticeDeformer::B_SPLINE, "B_SPLINE", "B-Spline", ""},
	{CLatticeDeformer::CATMUL_ROM, "CATMUL_ROM", "Catmul-Rom", ""},
	{CLatticeDeformer::BEZIER, "BEZIER", "Piecewise Bezier", ""},
};

using LatticeInt_t = CConcreteToolAttrGetSet<int32, CMapDeformerLattice>;

// The division attributes share one edit bracket: the shape at the start of an edit is what every step resamples.
void BeginDivisionEdit(CMapDeformerLattice* lattice, const IBaseToolAttr*, uint32)
{
	// The attribute hooks are plain function pointers that take the node first, so these free
	// functions forward to the members of the same name.
	lattice->BeginDivisionEdit();
}
void EndDivisionEdit(CMapDeformerLattice* lattice, const IBaseToolAttr*, uint32)
{
	lattice->EndDivisionEdit();
}

void DescribeDivisions(LatticeInt_t& attribute, const char* displayName, int32 maximum)
{
	attribute.m_DisplayName = displayName;
	// The panel's lower limit of 1 matches the clamp in SetDivisions. Zero divisions occur only
	// before a grid has been set.
	attribute.SetIntRange(1, maximum, 0);
	attribute.m_pfnOnPreValueChange = &BeginDivisionEdit;
	attribute.m_pfnOnPostValueChange = &EndDivisionEdit;
}
} // namespace

const ToolAttrEnumRow_t* ToolAttrEnumDesc<CLatticeDeformer::InterpolationMode_t>::Rows(int* count)
{
	*count = int(sizeof(s_InterpolationRows) / sizeof(s_InterpolationRows[0]));
	return s_InterpolationRows;
}

// Identity ------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapDeformerLattice::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapDeformerLattice", "CMapDeformer", &CreateMapNodeOfType<CMapDeformerLattice>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Lattice Deformer"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapDeformerLatticeRegistration(&CMapDeformerLattice::GetClassInfo);

CMapDeformerLattice* CMapDeformerLattice::CreateNode(DmFileHandle_t file, const char* name, const char* fileName,
	int line)
{
	CMapNode* node = CreateMapNodeElement(GetStaticTypeSymbol(), name, file, fileName, line);
	// The class is checked before the cast, so a node of another class comes back as null.
	return node && node->IsKindOfMapClass("CMapDeformerLattice") ? static_cast<CMapDeformerLattice*>(node) : nullptr;
}

bool CMapDeformerLattice::IsKindOfMapClassByName(const char* className) const
{
	return className &&
		(Z_stricmp_fast(className, "CMapDeformerLattice") == 0 || CMapDeformer::IsKindOfMapClassByName(className));
}

CMapDeformerLattice::~CMapDeformerLattice()
{
	m_Baseline.m_ControlPointPositions.Purge();
	m_Baseline.m_CurveSegmentMidpointPositions.Purge();
}

void CMapDeformerLattice::OnConstruction()
{
	CMapDeformer::OnConstruction();
	// Zero means no grid yet. SetDivisions clamps to at least 1, so its first call on a new
	// lattice always differs from these values and gets past the early return.
	m_nNumDivisionsX = m_nNumDivisionsY = m_nNumDivisionsZ = 0;
	m_nInterpolationMode = CLatticeDeformer::B_SPLINE;
	// The mode is kept both in the node and in the deformer, and the two must agree:
	// SetInterpolationMode compares only the node's copy before it returns early.
	m_Deformer.m_nInterpolationMode = m_nInterpolationMode;
	m_Baseline.Reset();
	m_nEditMode = 0;
	m_nHighlightA = m_nHighlightB = -1;
	m_bPlacingLocators = false;
	GetToolRenderable().AddViewMask(4);
}

void CMapDeformerLattice::OnDestruction()
{
	CMapDeformer::OnDestruction();
}

// Attributes ----------------------------------------------------------------------------------------------------------

IToolAttr_Table* CMapDeformerLattice::GetClassToolAttrTable()
{
	return CMapDeformer::GetClassToolAttrTable();
}

void CMapDeformerLattice::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapDeformer(out);
	GetAttributeTable_CMapDeformerLattice(out);
}

void CMapDeformerLattice::GetAttributeTable_CMapDeformerLattice(CUtlVector<IBaseToolAttr*>* out)
{
	// The attributes are static and shared by all lattices, with the node passed in on each call.
	// Each setter changes one axis and hands back the current counts of the other two.
	static LatticeInt_t s_DivisionsX(
		"numSegments", [](CMapDeformerLattice* n) { return n->GetNumDivisionsX(); },
		[](CMapDeformerLattice* n, int32 v) { n->SetDivisions(v, n->GetNumDivisionsY(), n->GetNumDivisionsZ()); });
	static LatticeInt_t s_DivisionsY(
		"numDivisionsY", [](CMapDeformerLattice* n) { return n->GetNumDivisionsY(); },
		[](CMapDeformerLattice* n, int32 v) { n->SetDivisions(n->GetNumDivisionsX(), v, n->GetNumDivisionsZ()); });
	static LatticeInt_t s_DivisionsZ(
		"numDivisionsZ", [](CMapDeformerLattice* n) { return n->GetNumDivisionsZ(); },
		[](CMapDeformerLattice* n, int32 v) { n->SetDivisions(n->GetNumDivisionsX(), n->GetNumDivisionsY(), v); });
	static CConcreteToolAttrGetSet<CLatticeDeformer::InterpolationMode_t, CMapDeformerLattice> s_Interpolation(
		"interpolationMode",
		[](CMapDeformerLattice* n) { return CLatticeDeformer::InterpolationMode_t(n->GetInterpolationMode()); },
		[](CMapDeformerLattice* n, CLatticeDeformer::InterpolationMode_t v) { n->SetInterpolationMode(int32(v)); });
	// Runs on the first call only. Repeating it would add the interpolation choices again every
	// time the table is collected.
	static const bool s_bSetUp = [] {
		DescribeDivisions(s_DivisionsX, "Divisions (X)", kMaxDivisionsX);
		DescribeDivisions(s_DivisionsY, "Divisions (Y)", kMaxDivisionsYZ);
		DescribeDivisions(s_DivisionsZ, "Divisions (Z)", kMaxDivisionsYZ);
		s_Interpolation.m_DisplayName = "Interpolation";
		// The editor offers the two modes a lattice is edited in; the other two belong to generated lattices.
		s_Interpolation.AddChoice("B-Spline", CLatticeDeformer::B_SPLINE, "");
		s_Interpolation.AddChoice("Linear", CLatticeDeformer::LINEAR, "");
		return true;
	}();
	(void)s_bSetUp;
	IBaseToolAttr* all[] = {&s_DivisionsX, &s_DivisionsY, &s_DivisionsZ, &s_Interpolation};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}

// Settings ------------------------------------------------------------------------------------------------------------

void CMapDeformerLattice::SetDivisions(int32 x, int32 y, int32 z)
{
	// Same effect as the clamps below: -5, 0 and 1 all give 1, and larger values stop at the
	// maximum. Comparing after clamping means that asking for 0 on an axis that already has 1
	// changes nothing there.
	x = x < 2 ? 1 : std::min(x, kMaxDivisionsX);
	y = std::clamp(y, 1, kMaxDivisionsYZ);
	z = std::clamp(z, 1, kMaxDivisionsYZ);
	if (x == m_nNumDivisionsX && y == m_nNumDivisionsY && z == m_nNumDivisionsZ)
		return;

	// The old shape, resampled linearly: from the start of the edit while one is open.
	CLatticeDeformer previous;
	// A copy is needed because m_Deformer gets its new grid below. Starting from the baseline
	// keeps a drag lossless: going from 5 divisions to 1 and back to 5 in one edit resamples the
	// original 5 each time, whereas chaining the steps would flatten the inner points at 1.
	previous = m_Baseline.IsValid() ? m_Baseline : m_Deformer;
	previous.SetInterpolationMode(CLatticeDeformer::LINEAR);

	m_nNumDivisionsX = x;
	m_nNumDivisionsY = y;
	m_nNumDivisionsZ = z;
	m_Deformer.SetNumDivisions(x, y, z);
	// The number of points has changed, so the locators are rebuilt here. Their places are updated
	// again once the points have been resampled.
	RebuildControlPointLocators();

	if (previous.IsValid())
	{
		// The new grid's points are pushed through the old shape like any other geometry, and the
		// results become the control points. As the old shape is read linearly, a new point
		// between two old ones lands on the straight line between them. A lattice without a valid
		// earlier shape skips this and keeps the grid as SetNumDivisions left it.
		CUtlVector<Vector> points;
		m_Deformer.GetControlPoints(points);
		previous.DeformLocalPoints(points);
		m_Deformer.SetControlPoints(points);
		UpdateControlPointLocators();
	}
	// Another grid deforms differently (and a lattice that had none starts deforming): the nodes below follow.
	MarkRenderDirty(1);
	UpdateDependentDeformers(this);
}

void CMapDeformerLattice::SetInterpolationMode(int32 mode)
{
	// This relies on the enum's order: negative values, CATMUL_ROM and anything above it become
	// B_SPLINE. The fallback comes before the comparison, so such a request on a B-spline lattice
	// does nothing.
	if (mode < 0 || mode >= CLatticeDeformer::CATMUL_ROM)
		mode = CLatticeDeformer::B_SPLINE;
	if (mode == m_nInterpolationMode)
		return;
	m_nInterpolationMode = mode;
	m_Deformer.SetInterpolationMode(mode);
	MarkRenderDirty(1);
	UpdateDependentDeformers(this);
}

void CMapDeformerLattice::BeginDivisionEdit()
{
	// Copies the whole deformer, so later steps cannot alter the starting shape. If the lattice
	// has no grid yet, the copy is not valid and SetDivisions uses m_Deformer instead.
	m_Baseline = m_Deformer;
}

void CMapDeformerLattice::EndDivisionEdit()
{
	// A baseline left behind would make the next division change start from this old shape and
	// lose the point moves made since.
	m_Baseline.Reset();
}

void CMapDeformerLattice::SetEditMode(int32 mode)
{
	if (mode == m_nEditMode)
		return;
	// Only the lattice's own drawing depends on the edit mode, so the nodes below are not
	// invalidated.
	m_nEditMode = mode;
	MarkRenderDirty(1);
}

// Node operations -----------------------------------------------------------------------------------------------------

bool CMapDeformerLattice::IsOwnLocator(const CMapNode* node) const
{
	// The parent test matters because lattices can be nested: a locator further down belongs to
	// another lattice, and its index would name the wrong point here.
	return node && node->GetParent() == this && node->IsKindOfMapClass("CMapLatticeControlPointLocator");
}

CMapLatticeControlPointLocator* CMapDeformerLattice::AsOwnLocator(CMapNode* node) const
{
	return IsOwnLocator(node) ? static_cast<CMapLatticeControlPointLocator*>(node) : nullptr;
}

void CMapDeformerLattice::GetSelectableChildren(CUtlVector<CMapNode*>* out)
{
	for (int i = 0; i < GetChildCount(); ++i)
	{
		CMapNode* child = GetChild(i);
		// Locators are left out, unlike in the base version, which lists every child.
		if (child && !AsOwnLocator(child))
			out->AddToTail(child);
	}
}

bool CMapDeformerLattice::HasNoSelectableChildren() const
{
	// Uses the same test as GetSelectableChildren, so the two agree. A lattice with no children,
	// or with nothing but locators, gives true.
	for (int i = 0; i < GetChildCount(); ++i)
	{
		CMapNode* child = GetChild(i);
		if (child && !AsOwnLocator(child))
			return false;
	}
	return true;
}

void CMapDeformerLattice::RegisterRenderables(CMapDoc* doc)
{
	CMapDeformer::RegisterRenderables(doc);
	// The locators are not built here. That waits for PostLoadInDocument, and without a document
	// nothing is queued.
	if (doc)
		doc->DeferUntilLoaded(this);
}

void CMapDeformerLattice::PostLoadInDocument()
{
	RebuildControlPointLocators();
}

int32 CMapDeformerLattice::GetChildTransformMode(const CMapNode* node) const
{
	// Locators follow the lattice in full even when deformation is off. Other children move
	// rigidly with it while deformation is on and stay behind when it is off.
	if (IsOwnLocator(node))
		return MAP_CHILD_TRANSFORM_FULL;
	return IsDeformationEnabled() ? MAP_CHILD_TRANSFORM_RIGID : MAP_CHILD_TRANSFORM_NONE;
}

bool CMapDeformerLattice::SupportsTransformMode(CMapNode* node, int32 mode) const
{
	// Asked before the base, so locators are refused whether or not the edit scope is active.
	if (IsOwnLocator(node))
		return false;
	return CMapDeformer::SupportsTransformMode(node, mode);
}

void CMapDeformerLattice::TakePointFromLocator(CMapLatticeControlPointLocator* locator)
{
	// The locator's index picks the point, and its world position is converted because control
	// points are stored in lattice space.
	m_Deformer.SetControlPoint(locator->GetControlPointIndex(), WorldToLattice(locator->GetOrigin()));
}

void CMapDeformerLattice::PostUpdate(int32 notifyType)
{
	// The base must run first, since it refreshes the deformer's local-to-world transform on this
	// notification.
	CMapDeformer::PostUpdate(notifyType);
	if (notifyType != MAPNODE_NOTIFY_TRANSFORMED)
		return;
	// The locators moved with the lattice: reading them back keeps every lattice-space point where it was.
	CUtlVector<CMapLatticeControlPointLocator*> locators;
	// For example, a lattice at 0 with a locator at 10 moves by 5: the locator is then at 15, and
	// 15 - 5 stores 10 again.
	GetControlPointLocators(&locators);
	for (CMapLatticeControlPointLocator* locator : locators)
		TakePointFromLocator(locator);
	MarkRenderDirty(1);
	UpdateDependentDeformers(this);
}

void CMapDeformerLattice::OnChildUpdated(CMapNode* child, int32 notifyType)
{
	CMapDeformer::OnChildUpdated(child, notifyType);
	// While the lattice itself is being transformed its locators move with it; their points stay.
	if (notifyType != MAPNODE_NOTIFY_TRANSFORMED || GetEditOverrideFlag() == 1 || m_bPlacingLocators)
		return;
	// Other children can move without touching the points. Only a locator directly below this
	// lattice writes back.
	CMapLatticeControlPointLocator* locator = AsOwnLocator(child);
	if (!locator)
		return;
	TakePointFromLocator(locator);
	MarkRenderDirty(1);
	// Moving one point invalidates all the deformed nodes below, with no check of which of them it
	// reaches.
	UpdateDependentDeformers(this);
}

void CMapDeformerLattice::CopyFrom(CMapNode* other, int32 flags)
{
	// The base has already copied the size and the deformer with its points. What follows brings
	// the node's own counts and mode into line with that deformer, before the locators are
	// rebuilt. An open division edit on the target keeps its own baseline.
	CMapDeformer::CopyFrom(other, flags);
	if (!other || other == this || !other->IsKindOfMapClass("CMapDeformerLattice"))
		return;
	const CMapDeformerLattice* from = static_cast<const CMapDeformerLattice*>(other);
	m_nNumDivisionsX = from->m_nNumDivisionsX;
	m_nNumDivisionsY = from->m_nNumDivisionsY;
	m_nNumDivisionsZ = from->m_nNumDivisionsZ;
	m_nInterpolationMode = from->m_nInterpolationMode;
	RebuildControlPointLocators();
	// Undo puts a recorded lattice back this way: the nodes below were deformed by the points it replaced.
	MarkRenderDirty(1);
	// Done here without the base's ShouldSaveDeformerData condition, so the nodes below are
	// refreshed in either case.
	UpdateDependentDeformers(this);
}

void CMapDeformerLattice::OnKeyValueChanged(const char* key, const char* value)
{
	CMapDeformer::OnKeyValueChanged(key, value);
	// The key is not examined, so a change to any key value refreshes the locators.
	RefreshControlPointLocators();
}

// Edit scope ----------------------------------------------------------------------------------------------------------

void CMapDeformerLattice::ActivateScope()
{
	// The base switches the scope first, so the locators are refreshed against the new state.
	// DeactivateScope keeps the same order.
	CMapDeformer::ActivateScope();
	RefreshControlPointLocators();
}

void CMapDeformerLattice::DeactivateScope()
{
	CMapDeformer::DeactivateScope();
	RefreshControlPointLocators();
}

const char* CMapDeformerLattice::GetScopeIconPath() const
{
	return "game:tools/images/dravik/tool_lattice_activated.png";
}
