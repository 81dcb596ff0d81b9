// A lattice's "controlPoints" read from its node data: an entry that is no finite point (a damaged file, a value
// beyond a float) keeps the point the lattice has, and the entries around it are read as usual.
#include "deformertestsupport.h"

#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/transform/mapdeformerlattice.h>

#include <cmath>
#include <limits>

class LatticeStoredPointsTest : public DeformerTest
{
};

TEST_F(LatticeStoredPointsTest, EntriesThatAreNoFinitePointKeepTheLatticesOwn)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	auto* lattice = AddTyped<CMapDeformerLattice>("CMapDeformerLattice", "lattice");
	lattice->SetSize(Vector(60.0f, 10.0f, 10.0f));
	lattice->SetDivisions(2, 1, 1);
	const CUtlVector<Vector> before = lattice->GetDeformer().m_ControlPointPositions;
	ASSERT_EQ(before.Count(), 12);

	// Every stored point one unit above the lattice's; entries 3, 5 and 7 damaged in one component each.
	const struct
	{
		int m_nIndex;
		int m_nAxis;
		float m_flValue;
	} damaged[] = {{3, 0, nan}, {5, 1, inf}, {7, 2, -inf}};
	KeyValues3 data;
	data.SetToEmptyTable();
	KeyValues3* list = data.FindOrCreateMember("controlPoints");
	list->SetToEmptyArray();
	list->SetArrayElementCount(12);
	for (int i = 0; i < 12; ++i)
	{
		Vector p = before[i] + Vector(0.0f, 0.0f, 1.0f);
		for (const auto& d : damaged)
		{
			if (d.m_nIndex == i)
				p[d.m_nAxis] = d.m_flValue;
		}
		list->GetArrayElement(i)->SetFloatArray(3, &p.x, KV3_SUBTYPE_ARRAY);
	}
	CKV3TransferLoadContext load;
	load.PushValue(&data);
	lattice->LoadNodeDataKV3(&load);
	load.PopValue();

	const CUtlVector<Vector>& after = lattice->GetDeformer().m_ControlPointPositions;
	ASSERT_EQ(after.Count(), 12);
	for (int i = 0; i < 12; ++i)
	{
		const bool isDamaged = i == 3 || i == 5 || i == 7;
		EXPECT_EQ(after[i], isDamaged ? before[i] : before[i] + Vector(0.0f, 0.0f, 1.0f)) << i;
	}
}
