// Ladders: their file record, their facing (refined by a world trace when the mesh has one), their set-up from
// generated data and their links to areas.
#include <navlib/navladder.h>

#include "navfinite.h"

#include <navlib/nav_mesh.h>
#include <navlib/navfilereader.h>

#include <mathlib/vectorbasis.h>

#include <cmath>

namespace
{
constexpr float kTraceStartOffset = 5.0f;
constexpr float kTraceLength = 32.0f;
constexpr float kWalkStep = 10.0f;
// The longest distance a walk in steps of kWalkStep takes: up to here every step lands exactly on its multiple of the
// step, past it a float step would round and, past 2^28, stop moving. Ends farther apart (only damaged data has them)
// are kept as given.
constexpr float kLongestWalk = 16777216.0f;

CNavArea* ResolveArea(CNavMesh* pMesh, uint32 id)
{
	return id != 0 && pMesh ? pMesh->FindAreaByID(id) : nullptr;
}

// The links of the ladder are about to change: its mesh's record of the ladders at each area no longer holds.
void DropMeshLadderLinks(const CNavLadder& ladder)
{
	if (ladder.m_pMesh)
		ladder.m_pMesh->DropLadderLinkIndex();
}

// The id after this one: a file may store any 32-bit id, and the counter wraps as the stored value would.
int32 FollowingLadderID(int32 id)
{
	return int32(uint32(id) + 1u);
}
} // namespace

CNavLadder::CNavLadder(CNavMesh* pMesh) : m_pMesh(pMesh)
{
	m_nID = GetNavNextLadderID();
	SetNavNextLadderID(FollowingLadderID(m_nID));
}

Vector NavLadderDirectionNormal(int direction)
{
	switch (direction)
	{
	case 0:
		return Vector(0.0f, -1.0f, 0.0f);
	case 1:
		return Vector(1.0f, 0.0f, 0.0f);
	case 2:
		return Vector(0.0f, 1.0f, 0.0f);
	case 3:
		return Vector(-1.0f, 0.0f, 0.0f);
	default:
		return Vector();
	}
}

void SetFacing(CNavLadder& ladder, int direction)
{
	ladder.m_nDirection = direction;
	ladder.m_vNormal = NavLadderDirectionNormal(direction);
	INavWorldTrace* pTrace = ladder.m_pMesh ? ladder.m_pMesh->GetWorldTrace() : nullptr;
	if (!pTrace)
		return;
	const Vector start = (ladder.m_vTop + ladder.m_vBottom) * 0.5f + ladder.m_vNormal * kTraceStartOffset;
	const Vector end = start - ladder.m_vNormal * kTraceLength;
	NavTraceResult_t result;
	pTrace->TraceRay(start, end, INavWorldTrace::CONTENTS_LADDER_MASK, result);
	if (result.m_flFraction != 1.0f && (result.m_nHitFlags & INavWorldTrace::HIT_FLAG_LADDER_SURFACE))
		ladder.m_vNormal = result.m_vPlaneNormal;
}

bool LoadLadder(CNavLadder& ladder, CNavFileReader& in, int version)
{
	ladder.m_nID = int32(in.GetUInt32());
	if (ladder.m_nID >= GetNavNextLadderID())
		SetNavNextLadderID(FollowingLadderID(ladder.m_nID));
	ladder.m_flWidth = in.GetFloat();
	ladder.m_vTop = in.GetVector();
	ladder.m_vBottom = in.GetVector();
	ladder.m_flLength = in.GetFloat();
	const int32 direction = int32(in.GetUInt32());
	if (!in.IsValid())
		return false;
	if (!IsFinite(ladder.m_vTop) || !IsFinite(ladder.m_vBottom))
		return in.Fail("a point coordinate is not a finite number");
	SetFacing(ladder, direction);
	if (version == 6)
		in.GetUInt8();
	if (version == 26)
	{
		in.Skip(3 * 4);
		return in.IsValid();
	}
	DropMeshLadderLinks(ladder);
	for (int slot = 0; slot < CNavLadder::TOP_SLOTS; ++slot)
		ladder.m_TopAreas[slot] = ResolveArea(ladder.m_pMesh, in.GetUInt32());
	ladder.m_BottomAreas[0] = ResolveArea(ladder.m_pMesh, in.GetUInt32());
	if (version >= 33)
	{
		ladder.m_BottomAreas[1] = ResolveArea(ladder.m_pMesh, in.GetUInt32());
		ladder.m_BottomAreas[2] = ResolveArea(ladder.m_pMesh, in.GetUInt32());
	}
	if (!in.IsValid())
		return false;
	const bool bBottom = ladder.m_BottomAreas[0] || ladder.m_BottomAreas[1] || ladder.m_BottomAreas[2];
	const bool bTop = ladder.m_TopAreas[0] || ladder.m_TopAreas[1] || ladder.m_TopAreas[2];
	if (!bBottom)
		DevMsg("ERROR: Unconnected ladder #%d bottom at ( %g, %g, %g )\n", ladder.m_nID, double(ladder.m_vBottom.x),
			double(ladder.m_vBottom.y), double(ladder.m_vBottom.z));
	else if (!bTop)
		DevMsg("ERROR: Unconnected ladder #%d top at ( %g, %g, %g )\n", ladder.m_nID, double(ladder.m_vTop.x),
			double(ladder.m_vTop.y), double(ladder.m_vTop.z));
	if (!bBottom || !bTop)
		DevWarning("nav_unmark; nav_mark ladder %d; nav_warp_to_mark\n", ladder.m_nID);
	return true;
}

CNavArea* GetLadderArea(const CNavLadder& ladder, int slot)
{
	if (slot >= 0 && slot < CNavLadder::TOP_SLOTS)
		return ladder.m_TopAreas[slot];
	if (slot >= CNavLadder::TOP_SLOTS && slot < CNavLadder::SLOT_COUNT)
		return ladder.m_BottomAreas[slot - CNavLadder::TOP_SLOTS];
	return nullptr;
}

void DisconnectLadder(CNavLadder& ladder)
{
	DropMeshLadderLinks(ladder);
	for (CNavArea*& pArea : ladder.m_TopAreas)
	{
		if (pArea)
			pArea->RemoveLadder(&ladder);
		pArea = nullptr;
	}
	for (CNavArea*& pArea : ladder.m_BottomAreas)
	{
		if (pArea)
			pArea->RemoveLadder(&ladder);
		pArea = nullptr;
	}
}

void ConnectGeneratedAreas(CNavLadder& ladder, float extraHeight, const int32 indices[CNavLadder::SLOT_COUNT])
{
	CNavMesh* pMesh = ladder.m_pMesh;
	DropMeshLadderLinks(ladder);
	for (int slot = 0; slot < CNavLadder::SLOT_COUNT; ++slot)
	{
		if (indices[slot] == -1 || !pMesh)
			continue;
		CNavArea* pArea = pMesh->GetArea(indices[slot]);
		if (!pArea)
			continue;
		if (slot < CNavLadder::TOP_SLOTS)
		{
			ladder.m_TopAreas[slot] = pArea;
			pArea->AddLadder(&ladder, CNavArea::LADDER_DOWN);
		}
		else
		{
			ladder.m_BottomAreas[slot - CNavLadder::TOP_SLOTS] = pArea;
			pArea->AddLadder(&ladder, CNavArea::LADDER_UP);
		}
	}
	float c = ladder.m_vBottom.z + kTraceStartOffset;
	bool bRaised = false;
	for (CNavArea* pArea : ladder.m_TopAreas)
	{
		if (!pArea || !pArea->HasPolygon())
			continue;
		Vector corners[CNavPoly::MAX_EDGES];
		const int n = pArea->GetCorners(corners);
		const Vector closest = CNavPoly::ClosestPointOnPolygon(corners, n, ladder.m_vTop);
		if (closest.z > c)
		{
			c = closest.z;
			bRaised = true;
		}
	}
	if (bRaised)
	{
		if (extraHeight > 0.0f)
			c = std::fmin(c + extraHeight, ladder.m_vTop.z);
		ladder.m_vTop.z = c;
	}
}

namespace
{
int FacingOf(const Vector2D& facing)
{
	if (std::fabs(facing.x) > std::fabs(facing.y))
		return facing.x > 0.0f ? 1 : 3;
	return facing.y > 0.0f ? 2 : 0;
}

// The first point from start along step whose trace towards the wall hits nothing and does not start in solid.
bool WalkToOpenPoint(INavWorldTrace& trace, const Vector& start, const Vector& step, float length, const Vector& normal,
	Vector& out)
{
	for (float g = 0.0f; g <= length; g += kWalkStep)
	{
		const Vector point = start + step * g;
		NavTraceResult_t result;
		trace.TraceRay(point, point + normal * kTraceLength, INavWorldTrace::CONTENTS_LADDER_MASK, result);
		if (result.m_flFraction == 1.0f && !result.m_bStartSolid)
		{
			out = point;
			return true;
		}
	}
	return false;
}
} // namespace

void SetupFromGenerated(CNavMesh& mesh, CNavLadder& ladder, const Vector& top, const Vector& bottom, float width,
	const Vector2D& facing, float extraHeight, const int32 indices[CNavLadder::SLOT_COUNT])
{
	ladder.m_vTop = top;
	ladder.m_vBottom = bottom;
	ladder.m_flWidth = width;
	const int direction = FacingOf(facing);
	SetFacing(ladder, direction);
	// Without a world to trace the generated ends are kept as they are; so are ends whose distance is no finite
	// number or longer than a walk in steps can cover.
	INavWorldTrace* pTrace = mesh.GetWorldTrace();
	Vector up = top - bottom;
	const float h = pTrace ? NormalizeVectorInPlace(up) : 0.0f;
	if (pTrace && std::isfinite(h) && h <= kLongestWalk)
	{
		Vector found;
		if (WalkToOpenPoint(*pTrace, bottom, up, h, ladder.m_vNormal, found))
			ladder.m_vBottom = found;
		if (WalkToOpenPoint(*pTrace, top, up * -1.0f, h, ladder.m_vNormal, found))
			ladder.m_vTop = found;
	}
	ladder.m_flLength = (ladder.m_vTop - ladder.m_vBottom).Length();
	SetFacing(ladder, direction);
	for (CNavArea*& pArea : ladder.m_TopAreas)
		pArea = nullptr;
	for (CNavArea*& pArea : ladder.m_BottomAreas)
		pArea = nullptr;
	ConnectGeneratedAreas(ladder, extraHeight, indices);
}
