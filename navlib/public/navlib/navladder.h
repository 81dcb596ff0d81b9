// Ladders join navigation areas vertically: a bottom and a top point, a width, a facing and links to the areas at
// both ends (top slots 0-3, bottom slots 0-2).
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>

class CNavArea;
class CNavFileReader;
class CNavMesh;

class CNavLadder
{
public:
	static constexpr int TOP_SLOTS = 4;
	static constexpr int BOTTOM_SLOTS = 3;
	static constexpr int SLOT_COUNT = TOP_SLOTS + BOTTOM_SLOTS;

	// Records the mesh and takes the next ladder id.
	explicit CNavLadder(CNavMesh* pMesh);

	Vector m_vTop;
	Vector m_vBottom;
	float m_flLength = 0.0f;
	float m_flWidth = 0.0f;
	CNavArea* m_TopAreas[TOP_SLOTS] = {};
	CNavArea* m_BottomAreas[BOTTOM_SLOTS] = {};
	int32 m_nDirection = 0;
	Vector m_vNormal;
	int32 m_nID;
	CNavMesh* m_pMesh;
};

// The normal of a facing: 0 (0, -1, 0), 1 (1, 0, 0), 2 (0, 1, 0), 3 (-1, 0, 0), other values (0, 0, 0).
Vector NavLadderDirectionNormal(int direction);
// One ladder record of a navigation file; false when the file ends early or holds a non-finite point.
bool LoadLadder(CNavLadder& ladder, CNavFileReader& reader, int version);
void SetFacing(CNavLadder& ladder, int direction);
// From generated data: top, bottom and width, the facing from a 2D vector, the links from area indices.
void SetupFromGenerated(CNavMesh& mesh, CNavLadder& ladder, const Vector& top, const Vector& bottom, float width,
	const Vector2D& facing, float extraHeight, const int32 areaIndices[CNavLadder::SLOT_COUNT]);
void ConnectGeneratedAreas(CNavLadder& ladder, float extraHeight, const int32 areaIndices[CNavLadder::SLOT_COUNT]);
void DisconnectLadder(CNavLadder& ladder);
// Slots 0-3 are the top areas, 4-6 the bottom areas; other slots give null.
CNavArea* GetLadderArea(const CNavLadder& ladder, int slot);
