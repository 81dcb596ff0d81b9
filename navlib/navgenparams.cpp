// Generation parameters: the project defaults, their comparison, the hull-list helpers and the parameter block of a
// navigation file.
#include <navlib/navgenparams.h>

#include <navlib/navfilereader.h>

// Holds the project defaults, reads a file's parameter block and decides which values take effect.
// LoadFromFile starts from a copy of the defaults and overwrites what the block's version stores,
// so most fields a version lacks keep their default. MatchesProjectDefaults compares a set with
// the defaults, and GetEffectiveParams chooses between a set's own values, the defaults and a mix
// of both. The defaults are built once, on first use, and handed out as const references.
const char* const kNavGenParamsDifferMessage =
	"CNavGenParams - Nav mesh requests project default generation parameters but actual parameters\n"
	"  used during construction differ from defaults. Please re-export the map.\n";

namespace
{
// Every hull the file does not describe, or describes only in part, starts as this one.
constexpr int kOldBlockHullCount = 3;
// A hull of block version 6 and later takes at least radius, height, climb, slope and the three jump values.
constexpr uint32 kMinHullBytes = 7 * 4;

CNavGenParams MakeProjectDefaults()
{
	CNavGenParams params;
	// One hull is added, so a set with another number of hulls does not match the defaults.
	params.m_Hulls.AddToTail(NavGenHull_t());
	return params;
}
} // namespace

const CNavGenParams& GetProjectDefaultNavGenParams()
{
	static const CNavGenParams s_Defaults = MakeProjectDefaults();
	return s_Defaults;
}

const NavGenHull_t& GetProjectDefaultNavGenHull()
{
	static const NavGenHull_t s_Hull;
	return s_Hull;
}

bool CNavGenParams::ScalarsEqual(const CNavGenParams& o) const
{
	// Floats are compared exactly, so the slightest difference counts. A new scalar has to be
	// added both here and in CopyScalarsFrom.
	return m_flTileSize == o.m_flTileSize && m_flCellSize == o.m_flCellSize && m_flCellHeight == o.m_flCellHeight &&
		m_nRegionMinSize == o.m_nRegionMinSize && m_nRegionMergeSize == o.m_nRegionMergeSize &&
		m_flDetailSampleDist == o.m_flDetailSampleDist && m_flDetailSampleMaxError == o.m_flDetailSampleMaxError &&
		m_nEdgeMaxLen == o.m_nEdgeMaxLen && m_flEdgeMaxError == o.m_flEdgeMaxError &&
		m_nVertsPerPoly == o.m_nVertsPerPoly && m_flSmallAreaOnEdgeRemovalSize == o.m_flSmallAreaOnEdgeRemovalSize;
}

void CNavGenParams::CopyScalarsFrom(const CNavGenParams& o)
{
	m_flTileSize = o.m_flTileSize;
	m_flCellSize = o.m_flCellSize;
	m_flCellHeight = o.m_flCellHeight;
	m_nRegionMinSize = o.m_nRegionMinSize;
	m_nRegionMergeSize = o.m_nRegionMergeSize;
	m_flDetailSampleDist = o.m_flDetailSampleDist;
	m_flDetailSampleMaxError = o.m_flDetailSampleMaxError;
	m_nEdgeMaxLen = o.m_nEdgeMaxLen;
	m_flEdgeMaxError = o.m_flEdgeMaxError;
	m_nVertsPerPoly = o.m_nVertsPerPoly;
	m_flSmallAreaOnEdgeRemovalSize = o.m_flSmallAreaOnEdgeRemovalSize;
}

// The preset name, the override path, the use-defaults flag itself and the flow-map fields take no part.
bool CNavGenParams::MatchesProjectDefaults() const
{
	const CNavGenParams& d = GetProjectDefaultNavGenParams();
	// Equal hull counts are needed before the loop, which uses one index for both lists.
	if (!ScalarsEqual(d) || m_Hulls.Count() != d.m_Hulls.Count())
		return false;
	for (int i = 0; i < m_Hulls.Count(); ++i)
	{
		const NavGenHull_t& a = m_Hulls[i];
		const NavGenHull_t& b = d.m_Hulls[i];
		if (a.m_bEnabled != b.m_bEnabled || a.m_flHeight != b.m_flHeight ||
			a.m_bShortHeightEnabled != b.m_bShortHeightEnabled || a.m_flShortHeight != b.m_flShortHeight ||
			a.m_bCrawlEnabled != b.m_bCrawlEnabled || a.m_flCrawlHeight != b.m_flCrawlHeight ||
			a.m_flRadius != b.m_flRadius || a.m_flMaxClimb != b.m_flMaxClimb || a.m_nMaxSlope != b.m_nMaxSlope ||
			a.m_flMaxJumpDownDist != b.m_flMaxJumpDownDist ||
			a.m_flMaxJumpHorizDistBase != b.m_flMaxJumpHorizDistBase || a.m_flMaxJumpUpDist != b.m_flMaxJumpUpDist ||
			a.m_nBorderErosion != b.m_nBorderErosion)
			return false;
	}
	return m_nTrailingFlag == d.m_nTrailingFlag;
}

void CNavGenParams::SetOldFileDefaults()
{
	// Cleared so that GetEffectiveParams, when no preset is named, keeps the values below instead
	// of the project defaults.
	m_bUseProjectDefaults = false;
	m_flTileSize = 128.0f;
	m_flCellSize = 2.0f;
	m_flCellHeight = 2.0f;
	m_nRegionMinSize = 8;
	m_nRegionMergeSize = 20;
	m_flDetailSampleDist = 120.0f;
	m_flDetailSampleMaxError = 2.0f;
	m_nEdgeMaxLen = 1200;
	m_flEdgeMaxError = 51.0f;
	m_nVertsPerPoly = 4;
	m_flSmallAreaOnEdgeRemovalSize = -1.0f;
	NavGenHull_t hull;
	hull.m_flCrawlHeight = 17.75f;
	hull.m_flMaxClimb = 20.0f;
	SetUniformHulls(*this, 1, hull);
}

// Reads run in the block's own order, and E, its version, selects them; files before 28 have no
// such number and count as 0. Moving one read would shift every later field.
bool CNavGenParams::LoadFromFile(CNavFileReader& in, int fileVersion)
{
	in.SetBlock("generation parameters");
	*this = GetProjectDefaultNavGenParams();
	const uint32 E = fileVersion >= 28 ? in.GetUInt32() : 0;
	// Blocks that do not store the flag get false, so their own values are used.
	m_bUseProjectDefaults = fileVersion >= 28 && E >= 3 ? in.GetInt32() != 0 : false;
	m_flTileSize = in.GetFloat();
	m_flCellSize = in.GetFloat();
	m_flCellHeight = in.GetFloat();
	// Blocks up to version 4 hold these values at their end instead, where the last branch reads
	// them.
	if (E >= 5)
	{
		m_nRegionMinSize = in.GetInt32();
		m_nRegionMergeSize = in.GetInt32();
		m_flDetailSampleDist = in.GetFloat();
		m_flDetailSampleMaxError = in.GetFloat();
		m_nEdgeMaxLen = in.GetInt32();
		m_flEdgeMaxError = in.GetFloat();
		m_nVertsPerPoly = in.GetInt32();
	}
	if (E >= 7)
		m_flSmallAreaOnEdgeRemovalSize = in.GetFloat();
	if (E >= 12)
	{
		in.GetString(m_sAgentHullPreset);
		in.GetString(m_sAgentHullsZDataOverride);
	}
	SetUniformHulls(*this, kOldBlockHullCount, GetProjectDefaultNavGenHull());
	int hullCount = kOldBlockHullCount;
	if (E >= 5)
	{
		// Versions 5 to 11 store a count that is read only to move past it; they keep three hulls.
		// From 12 on it sets the number.
		const int32 stored = in.GetInt32();
		if (E >= 12)
			hullCount = stored;
	}
	if (!in.IsValid())
		return false;

	if (E >= 6)
	{
		// Tested before the list grows: 10 hulls need at least 280 bytes. The 28 bytes per hull
		// are a lower bound, as a version 13 hull takes 43.
		if (hullCount < 0 || !in.CheckCount(uint64(hullCount), kMinHullBytes, "hull"))
			return in.Fail("hull count %d is out of range", hullCount);
		// Each hull starts as the default, which fills in for the fields that the version checks
		// below leave unread.
		SetUniformHulls(*this, hullCount, GetProjectDefaultNavGenHull());
		for (NavGenHull_t& hull : m_Hulls)
		{
			if (E >= 9)
				hull.m_bEnabled = in.GetUInt8() != 0;
			hull.m_flRadius = in.GetFloat();
			hull.m_flHeight = in.GetFloat();
			if (E >= 8)
			{
				hull.m_bShortHeightEnabled = in.GetUInt8() != 0;
				hull.m_flShortHeight = in.GetFloat();
			}
			if (E >= 13)
			{
				hull.m_bCrawlEnabled = in.GetUInt8() != 0;
				hull.m_flCrawlHeight = in.GetFloat();
			}
			hull.m_flMaxClimb = in.GetFloat();
			hull.m_nMaxSlope = in.GetInt32();
			hull.m_flMaxJumpDownDist = in.GetFloat();
			hull.m_flMaxJumpHorizDistBase = in.GetFloat();
			hull.m_flMaxJumpUpDist = in.GetFloat();
			if (E >= 11)
				hull.m_nBorderErosion = in.GetInt32();
		}
	}
	else
	{
		// Version 5 stores the three radii together and then the three heights, not hull by hull.
		if (E == 5)
		{
			for (int i = 0; i < kOldBlockHullCount; ++i)
				m_Hulls[i].m_flRadius = in.GetFloat();
			for (int i = 0; i < kOldBlockHullCount; ++i)
				m_Hulls[i].m_flHeight = in.GetFloat();
		}
		else
		{
			for (NavGenHull_t& hull : m_Hulls)
			{
				// -1 replaces the defaults here, since these versions describe only the first one
				// or two hulls.
				hull.m_flRadius = -1.0f;
				hull.m_flHeight = -1.0f;
				hull.m_bShortHeightEnabled = false;
				hull.m_flShortHeight = -1.0f;
				hull.m_bCrawlEnabled = false;
				hull.m_flCrawlHeight = -1.0f;
				hull.m_nBorderErosion = -1;
			}
			int64 count = 1; // n + 1 of a stored n, which may be the largest int32
			if (E == 4)
			{
				const int32 n = in.GetInt32();
				m_Hulls[0].m_flHeight = in.GetFloat();
				m_Hulls[1].m_flHeight = in.GetFloat();
				m_Hulls[0].m_flRadius = in.GetFloat();
				m_Hulls[1].m_flRadius = in.GetFloat();
				// Widened before adding, so a stored 2147483647 gives 2147483648 instead of
				// overflowing.
				count = int64(n) + 1;
			}
			else if (E >= 1)
			{
				m_Hulls[0].m_flHeight = in.GetFloat();
				// Versions 1 to 3 store one height for both hulls but two radii, with the count
				// between the radii.
				m_Hulls[1].m_flHeight = m_Hulls[0].m_flHeight;
				m_Hulls[0].m_flRadius = in.GetFloat();
				const int32 n = in.GetInt32();
				m_Hulls[1].m_flRadius = in.GetFloat();
				count = int64(n) + 1;
			}
			else
			{
				m_Hulls[0].m_flHeight = in.GetFloat();
				m_Hulls[0].m_flRadius = in.GetFloat();
			}
			if (!in.IsValid())
				return false;
			// Hulls past the third get nothing from the file; their count still costs memory (hull records and
			// grid layers), so it may not exceed what the file's own size could justify.
			if (count < 0 || count > int64(in.Size()))
				return in.Fail("hull count %lld is out of range", static_cast<long long>(count));
			const int before = m_Hulls.Count();
			// A count of 5 adds two default hulls after the first three; a count of 1 cuts the
			// list to one.
			m_Hulls.SetCount(int(count));
			for (int i = before; i < count; ++i)
				m_Hulls[i] = GetProjectDefaultNavGenHull();
		}
		// These versions store one set of climb, slope and jump values, copied to at most the
		// first three hulls. The list may be shorter by now, hence the second loop condition.
		NavGenHull_t shared;
		shared.m_flMaxClimb = in.GetFloat();
		shared.m_nMaxSlope = in.GetInt32();
		shared.m_flMaxJumpDownDist = in.GetFloat();
		shared.m_flMaxJumpHorizDistBase = in.GetFloat();
		// Before version 2 this value is not stored and becomes 0.
		shared.m_flMaxJumpUpDist = E >= 2 ? in.GetFloat() : 0.0f;
		for (int i = 0; i < kOldBlockHullCount && i < m_Hulls.Count(); ++i)
		{
			NavGenHull_t& hull = m_Hulls[i];
			hull.m_flMaxClimb = shared.m_flMaxClimb;
			hull.m_nMaxSlope = shared.m_nMaxSlope;
			hull.m_flMaxJumpDownDist = shared.m_flMaxJumpDownDist;
			hull.m_flMaxJumpHorizDistBase = shared.m_flMaxJumpHorizDistBase;
			hull.m_flMaxJumpUpDist = shared.m_flMaxJumpUpDist;
		}
	}
	// Any nonzero byte becomes 1, so MatchesProjectDefaults can compare the flag directly.
	if (E >= 10)
		m_nTrailingFlag = in.GetUInt8() != 0 ? 1 : 0;
	if (E <= 4)
	{
		// The order differs from the newer layout above: here the edge values come before the
		// detail values.
		m_nRegionMinSize = in.GetInt32();
		m_nRegionMergeSize = in.GetInt32();
		m_nEdgeMaxLen = in.GetInt32();
		m_flEdgeMaxError = in.GetFloat();
		m_nVertsPerPoly = in.GetInt32();
		m_flDetailSampleDist = in.GetFloat();
		m_flDetailSampleMaxError = in.GetFloat();
	}
	return in.IsValid();
}

void SetUniformHulls(CNavGenParams& params, int count, const NavGenHull_t& hull)
{
	const NavGenHull_t copy = hull; // hull may live in the list
	// A negative count empties the list.
	params.m_Hulls.SetCount(count < 0 ? 0 : count);
	for (NavGenHull_t& h : params.m_Hulls)
		h = copy;
}

// Without a preset name the flag picks either the project defaults or the set as it is. With one,
// the set keeps its own hulls but takes the default scalars, whatever the flag says.
CNavGenParams GetEffectiveParams(const CNavGenParams& params)
{
	if (params.m_sAgentHullPreset.IsEmpty())
		return params.m_bUseProjectDefaults ? GetProjectDefaultNavGenParams() : params;
	CNavGenParams effective = params;
	effective.m_bUseProjectDefaults = false;
	effective.CopyScalarsFrom(GetProjectDefaultNavGenParams());
	return effective;
}
