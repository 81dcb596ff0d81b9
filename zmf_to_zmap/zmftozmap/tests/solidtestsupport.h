// Old solids for the solid and displacement tests: box solid blocks with chosen side materials and an optional
// displacement on the top side, and a fixture with a converter working on a fresh document.
#pragma once

#include "disptestsupport.h"
#include "zmftozmaptestsupport.h"

#include <mathlib/vector.h>

#include <initializer_list>
#include <memory>
#include <vector>

// A "solid" block of a box (sides in the order -y, +x, +y, -x, -z, +z); the materials go to the sides in that
// order, the last one to every remaining side. A displacement, when given, goes on the top side. Owned by the caller.
KeyValues* SolidTestBox(const Vector& mins, const Vector& maxs, std::initializer_list<const char*> materials,
	const DispTestBlock_t* displacement = nullptr);

class ZmfSolidTest : public ZmfConverterTest
{
protected:
	void SetUp() override;
	void TearDown() override;
	// Kept until the test ends.
	KeyValues* Keep(KeyValues* solid);
	// The mesh the solid becomes, added under the world; null when the solid gives none.
	CMapMesh* AddSolid(KeyValues* solid, bool inEntity);
	// Mesh nodes below the world.
	CUtlVector<CMapNode*> WorldMeshes();

	std::unique_ptr<CZMFtoZMAP> m_pConverter;
	std::vector<KeyValues*> m_Solids;
};
