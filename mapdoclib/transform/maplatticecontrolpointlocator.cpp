// The lattice control-point locator: visibility from its lattice, the manipulator frame of its point.
#include <mapdoclib/transform/maplatticecontrolpointlocator.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/transform/mapdeformerlattice.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/strtools_text.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapLatticeControlPointLocator, CMapLatticeControlPointLocator, CMapLocator, 0)

const CMapClassInfo& CMapLatticeControlPointLocator::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapLatticeControlPointLocator", "CMapLocator",
		&CMapLatticeControlPointLocator::CreateNode);
	static const bool s_bNamed = (s_Info.SetDisplayName("Lattice Control Point"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_LatticeControlPointRegistration(&CMapLatticeControlPointLocator::GetClassInfo);

CMapNode* CMapLatticeControlPointLocator::CreateNode(DmFileHandle_t file, const char* name, const char* fileName,
	int line)
{
	return CreateMapNodeOfType<CMapLatticeControlPointLocator>(file, name, fileName, line);
}

bool CMapLatticeControlPointLocator::IsKindOfMapClassByName(const char* name) const
{
	return (name && Z_stricmp_fast(name, "CMapLatticeControlPointLocator") == 0) ||
		   CMapLocator::IsKindOfMapClassByName(name);
}

void CMapLatticeControlPointLocator::OnConstruction()
{
	CMapLocator::OnConstruction();
	m_nControlPointIndex = -1;
	m_nEditMode = 0;
	// Drawn in the pass of lattice points besides the default one.
	GetToolRenderable().AddViewMask(0x10);
}

void CMapLatticeControlPointLocator::OnDestruction()
{
	CMapLocator::OnDestruction();
}

CMapDeformerLattice* CMapLatticeControlPointLocator::GetLattice() const
{
	CMapNode* parent = GetParent();
	return parent && parent->IsKindOfMapClass("CMapDeformerLattice") ? static_cast<CMapDeformerLattice*>(parent)
																	   : nullptr;
}

void CMapLatticeControlPointLocator::CopyFrom(CMapNode* other, int32 flags)
{
	CMapLocator::CopyFrom(other, flags);
	if (other && other->IsKindOfMapClass("CMapLatticeControlPointLocator"))
		m_nControlPointIndex = static_cast<CMapLatticeControlPointLocator*>(other)->m_nControlPointIndex;
}

bool CMapLatticeControlPointLocator::GetHelperModel(CResourceNameTyped* /*out*/) const
{
	return false;
}

// Visibility ----------------------------------------------------------------------------------------------------------------

bool CMapLatticeControlPointLocator::IsVisible() const
{
	const CMapDeformerLattice* lattice = GetLattice();
	return lattice && lattice->IsDeformationEnabled();
}

bool CMapLatticeControlPointLocator::PassesVisibilityFilter(uint32 /*flags*/) const
{
	if (!IsVisible())
		return false;
	const CMapDeformerLattice* lattice = GetLattice();
	return lattice->IsSelected() || lattice->IsScopeActive() || lattice->HasSelectedControlPoint();
}

void CMapLatticeControlPointLocator::SetEditMode(int32 mode)
{
	if (mode == m_nEditMode)
		return;
	m_nEditMode = mode;
	MarkRenderDirty(1);
}

void CMapLatticeControlPointLocator::MarkRenderDirty(uint32 flags)
{
	CMapLocator::MarkRenderDirty(flags);
	if (CMapDeformerLattice* lattice = GetLattice())
		lattice->MarkRenderDirty(flags);
}

// The manipulator frame -----------------------------------------------------------------------------------------------------

namespace
{
using LocatorMap_t = CUtlHashMap<int32, CMapLatticeControlPointLocator*>;

// The neighbour along an axis that the filter accepts: the next one first, else the previous one; -1 for none.
int32 FindAcceptedNeighbour(const CLatticeDeformer& deformer, const LocatorMap_t& locators, int32 index, int axis,
	const IControlPointFilter* filter)
{
	const int32 candidates[2] = {deformer.GetNextControlPointAlongAxis(index, axis),
		deformer.GetPrevControlPointAlongAxis(index, axis)};
	for (int32 neighbour : candidates)
	{
		if (neighbour < 0)
			continue;
		if (!filter)
			return neighbour;
		const int slot = locators.Find(neighbour);
		if (slot != locators.InvalidIndex() && filter->AcceptsControlPoint(locators[slot]))
			return neighbour;
	}
	return -1;
}
} // namespace

bool CMapLatticeControlPointLocator::GetManipulatorFrame(const IControlPointFilter* filter, matrix3x4_t* out) const
{
	const CMapDeformerLattice* lattice = GetLattice();
	if (!lattice || !out)
		return false;
	const CLatticeDeformer& deformer = lattice->GetDeformer();
	const Vector point = deformer.GetControlPoint(m_nControlPointIndex);
	LocatorMap_t locators;
	if (filter)
		lattice->BuildLocatorMap(&locators);

	// A neighbour on the point itself (a lattice of no size along that axis, or points dragged together) gives
	// no direction and counts as no neighbour: the frame stays three unit axes at right angles.
	const auto directionTo = [&](int32 neighbour, Vector* out) {
		if (neighbour < 0)
			return false;
		*out = deformer.GetControlPoint(neighbour) - point;
		return NormalizeVectorInPlace(*out) > 0.0f;
	};
	Vector a1(1.0f, 0.0f, 0.0f), a2(0.0f, 1.0f, 0.0f);
	int firstAxis = -1;
	for (int axis = 0; axis < 3 && firstAxis < 0; ++axis)
	{
		if (directionTo(FindAcceptedNeighbour(deformer, locators, m_nControlPointIndex, axis, filter), &a1))
			firstAxis = axis;
	}
	if (firstAxis < 0)
		a1 = Vector(1.0f, 0.0f, 0.0f);
	else
	{
		bool found = false;
		for (int axis = firstAxis + 1; axis < 3 && !found; ++axis)
			found = directionTo(FindAcceptedNeighbour(deformer, locators, m_nControlPointIndex, axis, filter), &a2);
		// A second direction along the first (points on one line) spans no plane either.
		if (!found || a1.Cross(a2).Length() == 0.0f)
			OrthogonalVector(a1, a2);
	}
	const Vector a3 = NormalizedVector(a1.Cross(a2));
	a2 = NormalizedVector(a3.Cross(a1));

	// Carried to world space as the lattice places its locators: through its local matrix.
	matrix3x4_t latticeToWorld;
	lattice->GetLocalMatrix(latticeToWorld);
	const Vector x = NormalizedVector(Matrix3x4RotateVector(latticeToWorld, a1));
	const Vector y = NormalizedVector(Matrix3x4RotateVector(latticeToWorld, a2));
	const Vector z = NormalizedVector(Matrix3x4RotateVector(latticeToWorld, a3));
	MatrixFromAxesAndOrigin(Matrix3x4TransformPoint(latticeToWorld, point), x, y, z, *out);
	return true;
}

bool CMapLatticeControlPointLocator::GetManipulatorFrame(int32 /*filter*/, matrix3x4_t* out)
{
	return GetManipulatorFrame(static_cast<const IControlPointFilter*>(nullptr), out);
}
