// The instance tests' content node class: registered like a node class so documents can create it by type.
#include "mapinstancetestsupport.h"

#include <datamodel/dmelementfactory.h>

// Gives two box node classes their class info and registers it during static initialization, so
// both names are known before a test runs. The placed box derives from the instance box and shares
// its bounds, but adds a helper of its own when helpers are rebuilt.
IMPLEMENT_ELEMENT_FACTORY_LIST(CTestInstanceBox, CTestInstanceBox, CMapTestNode, 0)

const CMapClassInfo& CTestInstanceBox::GetClassInfo()
{
	static const CMapClassInfo s_Info("CTestInstanceBox", "CMapTestNode", &CreateMapNodeOfType<CTestInstanceBox>);
	return s_Info;
}
static CMapClassRegistration s_TestInstanceBoxRegistration(&CTestInstanceBox::GetClassInfo);

IMPLEMENT_ELEMENT_FACTORY_LIST(CTestPlacedBox, CTestPlacedBox, CTestInstanceBox, 0)

const CMapClassInfo& CTestPlacedBox::GetClassInfo()
{
	static const CMapClassInfo s_Info("CTestPlacedBox", "CTestInstanceBox", &CreateMapNodeOfType<CTestPlacedBox>);
	return s_Info;
}
static CMapClassRegistration s_TestPlacedBoxRegistration(&CTestPlacedBox::GetClassInfo);

void CTestPlacedBox::RebuildHelpers(bool)
{
	CMapDoc* doc = GetMapDoc();
	// A repeated rebuild keeps the helper already attached, and with it the places it has
	// recorded.
	if (!doc || PlaceHelper())
		return;
	CBaseHelper* helper = new CTestPlaceHelper;
	AddHelpers(&helper, 1, doc);
}

CTestPlaceHelper* CTestPlacedBox::PlaceHelper() const
{
	for (CBaseHelper* helper : GetHelpers())
	{
		if (auto* place = dynamic_cast<CTestPlaceHelper*>(helper))
			return place;
	}
	return nullptr;
}

void CTestInstanceBox::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	const Vector extent(m_flHalf, m_flHalf, m_flHalf);
	local.AddMinsMaxs(-extent, extent);
	matrix3x4_t m;
	GetLocalMatrix(m);
	Vector mins, maxs;
	// Boxes the turned cube along the axes: half-size 8 turned 45 degrees about Z reaches about
	// 11.3 in X and Y.
	TransformAABB(m, -extent, extent, mins, maxs);
	world.AddMinsMaxs(mins, maxs);
}
