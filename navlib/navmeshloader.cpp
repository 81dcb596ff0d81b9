// LoadNavMesh: a navigation file of any version from 0 to 36, read from memory in one pass. Every count is checked
// against the bytes left before anything is reserved for it, and a file that is corrupt or ends early fails the
// load with result 1 (the reader names the block) and leaves the mesh empty.
#include <navlib/nav_mesh.h>

#include <navlib/navfilereader.h>
#include <navlib/navladder.h>

#include <plinth0/utlbuffer.h>

#include <cfloat>
#include <cmath>

namespace
{
// The fewest bytes an area record of a version can take (its fixed fields only).
uint32 MinAreaRecordBytes(int version)
{
	uint32 bytes = 4;
	bytes += version <= 8 ? 1 : version <= 12 ? 2 : version <= 21 ? 4 : 8;
	if (version >= 28)
		bytes += 1;
	if (version <= 19)
		bytes += 32 + 4 * 4; // two corners, two heights, four connection counts
	else if (version <= 30)
		bytes += version >= 24 ? 8 : 4;
	else
		bytes += 8;
	if (version >= 2)
		bytes += 1;
	if (version >= 2 && version <= 14)
		bytes += 1;
	if (version >= 4)
		bytes += 4;
	if (version >= 5 && version <= 22)
		bytes += 2;
	if (version >= 7)
		bytes += 8;
	if (version >= 8 && version <= 17)
		bytes += 8;
	if (version == 16)
		bytes += 16 + 8;
	if (version >= 19 && version <= 22)
		bytes += 12;
	return bytes;
}

uint32 MinLadderRecordBytes(int version)
{
	uint32 bytes = 4 + 4 + 12 + 12 + 4 + 4;
	if (version == 6)
		bytes += 1;
	bytes += version == 26 ? 12 : 20;
	if (version >= 33)
		bytes += 8;
	return bytes;
}

constexpr uint32 kLinkRecordBytes = 12 + 12 + 48;
} // namespace

int CNavMesh::LoadNavMesh(const void* data, uint32 size)
{
	const int result = LoadNavMeshInternal(data, size);
	return result;
}

int CNavMesh::LoadNavMeshInternal(const void* data, uint32 size)
{
	if (!m_pPlaceDirectory)
		m_pPlaceDirectory = new NavPlaceDirectory_t;
	ResetPlaceDirectory(*m_pPlaceDirectory);
	Reset();
	const int hullCountBefore = m_GenParams.m_Hulls.Count();

	CNavFileReader in(data, size);
	in.SetFileName(m_sNavFileName.Get());
	if (in.Remaining() < 4 || in.GetUInt32() != FILE_MAGIC)
	{
		Msg("Invalid navigation file '%s'.\n", m_sNavFileName.Get());
		return LOAD_FAILED;
	}
	const uint32 fileVersion = in.Remaining() >= 4 ? in.GetUInt32() : ~0u;
	if (fileVersion > uint32(MAX_FILE_VERSION))
	{
		Msg("Unknown navigation file version.\n");
		return LOAD_UNKNOWN_VERSION;
	}
	const int version = int(fileVersion);
	m_nSubVersion = 0;
	if (version >= 10)
	{
		if (in.Remaining() < 4)
		{
			Msg("Error reading sub-version number.\n");
			return LOAD_FAILED;
		}
		m_nSubVersion = in.GetUInt32();
		if (m_nSubVersion > uint32(GetSupportedSubVersion()))
		{
			Msg("Unknown sub-version number\n");
			return LOAD_UNKNOWN_VERSION;
		}
	}
	// From here a file that breaks off or holds what no mesh can hold is refused as a whole.
	auto fail = [this]() {
		Reset();
		return int(LOAD_FAILED);
	};

	if (version >= 4 && version <= 28)
		in.GetUInt32();
	if (version < 16)
		DevWarning("The Navigation Mesh was built with an old server dll - reanalyze the mesh!");
	m_bIsAnalyzed = version >= 14 ? in.GetUInt8() != 0 : false;
	if (!in.IsValid())
		return fail();

	if (version >= 5 && !LoadPlaceDirectory(*m_pPlaceDirectory, m_PlaceNames, in, version))
		return fail();

	m_Geometry.Clear();
	CUtlVector<int32> polygonOwners;
	if (version >= 31)
	{
		if (version >= 36 && !ReadKV3Block(in, 0))
			return LOAD_FAILED;
		CUtlVector<NavMovableMeshRecord_t> movableMeshes;
		if (!m_Geometry.LoadGeometry(in, version, polygonOwners, movableMeshes))
			return fail();
		m_MovableMeshes.RegisterMovableMeshes(movableMeshes);
	}

	{
		CUtlBuffer custom(in.Current(), int(in.Remaining()), CUtlBuffer::READ_ONLY);
		LoadCustomData(custom);
		in.Skip(uint32(custom.TellGet()));
	}
	if (version >= 36 && !ReadKV3Block(in, 1))
		return LOAD_FAILED;

	in.SetBlock("areas");
	const uint32 areaCount = in.GetUInt32();
	if (!in.CheckCount(areaCount, MinAreaRecordBytes(version), "area"))
		return fail();
	// One movable-mesh index per polygon; areas past the polygon list belong to no movable mesh.
	const int ownerCount = polygonOwners.Count();
	polygonOwners.SetCount(int(areaCount) > ownerCount ? int(areaCount) : ownerCount);
	for (int i = ownerCount; i < polygonOwners.Count(); ++i)
		polygonOwners[i] = -1;
	m_NavAreas.EnsureCapacity(int(areaCount));
	PreAllocateAreas(int(areaCount));
	// The arena's next chunk (within its limits) for the areas and a list of one entry per edge.
	m_AreaArena.Reserve(size_t(areaCount) * (sizeof(CNavArea) + CNavPoly::MAX_EDGES * (8 + sizeof(NavConnection_t))));
	m_bCreateAreasInArena = true;
	m_bUnresolvedIDs = true;

	// The area that names each polygon of the geometry block: an area owns its polygon, and one polygon under two
	// areas would be freed by the first removed while the other still draws its corners from it.
	CUtlVector<int32> polygonArea;
	polygonArea.SetCount(m_Geometry.GetPolygonCount());
	for (int32& area : polygonArea)
		area = -1;
	Vector2D boxMin(FLT_MAX, FLT_MAX), boxMax(-FLT_MAX, -FLT_MAX);
	int maxHull = 0;
	NavAreaCornerInfo_t corners;
	const NavGravity_t defaultGravity[CNavPoly::MAX_EDGES];
	for (uint32 i = 0; i < areaCount; ++i)
	{
		CNavArea* pArea = CreateArea(-1, nullptr);
		if (!pArea)
			continue;
		in.SetBlock("area", int(i));
		const int loaded = pArea->Load(this, in, version, int(m_nSubVersion), corners, hullCountBefore);
		if (loaded == CNavArea::LOAD_CORRUPT || !in.IsValid())
			return fail();
		if (corners.m_nCount == 0 && pArea->HasPolygon() && pArea->GetPolygonIndex() < polygonArea.Count())
		{
			int32& owner = polygonArea[pArea->GetPolygonIndex()];
			if (owner >= 0)
			{
				in.Fail("polygon %d is already the polygon of area %d", pArea->GetPolygonIndex(), owner);
				return fail();
			}
			owner = int32(i);
		}
		if (corners.m_nCount > 0)
			pArea->SetPolygon(AddGeometryPolygon(corners.m_nCount, corners.m_Corners, defaultGravity));
		else if (pArea->HasPolygon() && pArea->IsDegenerate())
		{
			const Vector& c = pArea->GetCenter();
			DevWarning("Degenerate Navigation Area at ( %0.2f, %0.2f, %0.2f )\n", double(c.x), double(c.y), double(c.z));
		}
		// An area without corners has an empty box, which grows nothing.
		const Vector& lo = pArea->GetMins();
		const Vector& hi = pArea->GetMaxs();
		if (lo.x <= hi.x && lo.y <= hi.y)
		{
			boxMin.x = std::fmin(boxMin.x, lo.x);
			boxMin.y = std::fmin(boxMin.y, lo.y);
			boxMax.x = std::fmax(boxMax.x, hi.x);
			boxMax.y = std::fmax(boxMax.y, hi.y);
		}
		if (pArea->GetHullIndex() > maxHull)
			maxHull = pArea->GetHullIndex();
		pArea->Refresh(false);
	}
	m_bCreateAreasInArena = false;

	if (boxMin.x > boxMax.x)
		boxMin = boxMax = Vector2D(0.0f, 0.0f);
	in.SetBlock("areas");
	const int64 cellLimit = NavAreaGrid_t::LoadCellLimit(int64(areaCount));
	if (!SetGridExtents(m_Grid, boxMin, boxMax, maxHull + 1, cellLimit))
	{
		in.Fail("the areas span a grid of more than %lld cells", static_cast<long long>(cellLimit));
		return fail();
	}
	// Each area is put into every cell of its box's range: refused before any of that work when they add up to more
	// than the grid this file may have.
	int64 coveredCells = 0;
	for (const CNavArea* pArea : m_NavAreas)
	{
		coveredCells += CountAreaGridCells(m_Grid, pArea);
		if (coveredCells > cellLimit)
		{
			in.Fail("the areas cover more than %lld grid cells", static_cast<long long>(cellLimit));
			return fail();
		}
	}
	// Ids of at most a few per area go into the table indexed by id alone (the hash table is filled from it when
	// the areas change); others into the hash table, sized for them at its three-quarter fill limit.
	uint32 largestID = 0;
	int areas = 0;
	for (const CNavArea* pArea : m_NavAreas)
	{
		if (!pArea)
			continue;
		++areas;
		largestID = pArea->GetID() > largestID ? pArea->GetID() : largestID;
	}
	if (m_AreaByID.Count() == 0 && uint64(largestID) <= 4 * uint64(areas) + 64)
		BeginDeferredAreaIDs(largestID);
	else
		m_AreaByID.Rehash(int(int64(areas) * 4 / 3 + 1));
	for (int i = 0; i < m_NavAreas.Count(); ++i)
	{
		if (m_NavAreas[i])
			AddArea(m_NavAreas[i], polygonOwners[i], true);
	}
	// Ladders and the post-load step look every stored id up.
	BuildDenseIDLookup();

	if (version >= 6)
	{
		in.SetBlock("ladders");
		const uint32 ladderCount = in.GetUInt32();
		if (!in.CheckCount(ladderCount, MinLadderRecordBytes(version), "ladder"))
			return fail();
		m_Ladders.EnsureCapacity(int(ladderCount));
		for (uint32 i = 0; i < ladderCount; ++i)
		{
			CNavLadder* pLadder = new CNavLadder(this);
			m_Ladders.AddToTail(pLadder);
			in.SetBlock("ladder", int(i));
			if (!LoadLadder(*pLadder, in, version))
				return fail();
		}
	}

	uint32 linkCount = 0;
	if (version >= 30)
	{
		in.SetBlock("generated links");
		linkCount = in.GetUInt32();
		if (!in.CheckCount(linkCount, kLinkRecordBytes, "link"))
			return fail();
		m_GeneratedLinks.SetCount(int(linkCount));
		for (NavGeneratedLink_t& link : m_GeneratedLinks)
		{
			link.m_vStart = in.GetVector();
			link.m_vEnd = in.GetVector();
			in.Get(link.m_Data, sizeof(link.m_Data));
			link.m_nIndex = 0xFFFF;
			link.m_bSkip = 0;
		}
	}

	if (linkCount > 0 || version >= 25)
	{
		if (!m_GenParams.LoadFromFile(in, version))
			return fail();
		if (m_GenParams.m_bUseProjectDefaults && !m_GenParams.MatchesProjectDefaults())
			Warning("%s", kNavGenParamsDifferMessage);
	}
	else
		m_GenParams.SetOldFileDefaults();

	const int layers = m_GenParams.m_Hulls.Count() > m_Grid.m_Layers.Count() ? m_GenParams.m_Hulls.Count()
																				: m_Grid.m_Layers.Count();
	if (int64(m_Grid.m_nSizeX) * m_Grid.m_nSizeY * layers > cellLimit)
	{
		in.SetBlock("generation parameters");
		in.Fail("%d hulls need a grid of more than %lld cells", m_GenParams.m_Hulls.Count(),
			static_cast<long long>(cellLimit));
		return fail();
	}
	EnsureGridLayers(m_Grid, m_GenParams.m_Hulls.Count());

	if (version >= 36 && !ReadKV3Block(in, 2))
		return LOAD_FAILED;

	{
		CUtlBuffer custom(in.Current(), int(in.Remaining()), CUtlBuffer::READ_ONLY);
		LoadCustomDataPostAreas(custom);
		in.Skip(uint32(custom.TellGet()));
	}
	const int postLoad = PostLoad(version);
	if (!m_bIsAnalyzed)
		Warning("The nav mesh needs a full nav_analyze\n");
	RefreshAreas();
	DevMsg("Nav mesh (v%d/%d) loaded with %u nav areas for %u hulls.\n", version, int(m_nSubVersion),
		unsigned(m_NavAreas.Count()), unsigned(m_GenParams.m_Hulls.Count()));
	return m_NavAreas.Count() == 0 ? LOAD_FAILED : postLoad;
}
