/*
 * Builds the bytes of a nav mesh file in a chosen format version from a plain description that a
 * test can fill in or distort. WriteNavFile emits the sections in file order, and version
 * thresholds decide which fields exist and how wide they are. Areas of version 31 and later are
 * saved by real areas on a temporary mesh, while older ones are written by hand. Two makers supply
 * ready descriptions: a pair of joined squares and a larger grid.
 */
#include <navtestsupport/navfilewriter.h>

#include <navlib/nav_mesh.h>
#include <navlib/navladder.h>

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace navtest
{
namespace
{
class CBytes
{
public:
	template <class T>
	void Put(T v)
	{
		// Copies the value's memory as it stands, so the argument's type sets the width in the
		// file. The casts at the call sites are therefore part of the format.
		const char* p = reinterpret_cast<const char*>(&v);
		m_Bytes.append(p, sizeof(T));
	}
	void PutVector(const Vector& v)
	{
		Put(v.x);
		Put(v.y);
		Put(v.z);
	}
	void PutString(const std::string& s)
	{
		m_Bytes.append(s);
		m_Bytes.push_back('\0');
	}
	void PutRaw(const std::string& s) { m_Bytes.append(s); }
	// Pads relative to the start of this buffer, so the result is a file offset only when the
	// buffer holds the file from its first byte.
	void Align8()
	{
		while (m_Bytes.size() % 8 != 0)
			m_Bytes.push_back('\0');
	}
	std::string m_Bytes;
};

std::string EmptyTableDocument()
{
	KeyValues3 table;
	table.SetToEmptyTable();
	return KV3BlockBytes(table, true);
}

void WriteAreaFieldByField(CBytes& out, const Area_t& a, uint32 version);

// The area records of version 31 and later, written by the areas of a scratch mesh. The mesh borrows the library's
// id counters, which are put back afterwards. An area whose polygon index lies outside the geometry cannot be made
// on the mesh; its record is written field by field.
std::string SaveAreasOnScratchMesh(const FileDesc_t& desc)
{
	// Taken before the mesh exists, because creating areas and ladders may advance these global
	// counters.
	const uint32 nextArea = GetNavNextAreaID();
	const int32 nextLadder = GetNavNextLadderID();
	std::string bytes;
	{
		// The inner block makes the mesh die before the counters are put back.
		auto mesh = std::make_unique<CNavMesh>();
		NavGeometryManager& geometry = mesh->GetGeometry();
		for (const Vector& v : desc.m_Vertices)
			geometry.AddVertex(v, NavGravity_t());
		for (const Polygon_t& p : desc.m_Polygons)
		{
			NavPolygon_t polygon;
			// The scratch polygon keeps at most four corners, while WriteNavFile still writes the
			// full corner list into the geometry section.
			polygon.m_nVertexCount = int8(p.m_Corners.size() > 4 ? 4 : p.m_Corners.size());
			for (int i = 0; i < polygon.m_nVertexCount; ++i)
				polygon.m_Vertices[i] = p.m_Corners[size_t(i)];
			geometry.AllocatePolygon(polygon);
		}
		std::map<uint32, CNavArea*> byID;
		std::vector<CNavArea*> areas;
		for (const Area_t& a : desc.m_Areas)
		{
			// A polygon index outside the scratch geometry is written as given but read as no polygon here.
			CNavArea* pArea = mesh->CreateArea(geometry.IsValidPolygon(a.m_nPolygon) ? a.m_nPolygon : -1, nullptr);
			pArea->SetID(a.m_nID);
			pArea->SetAttributes(a.m_nAttributes);
			pArea->SetHullIndex(a.m_nHull);
			// If two areas share an id, both are saved, but connections to that id go to the later
			// one.
			byID[a.m_nID] = pArea;
			areas.push_back(pArea);
		}
		// Targets the description does not hold are written through areas that are not saved.
		auto areaOf = [&](uint32 id) {
			auto it = byID.find(id);
			if (it != byID.end())
				return it->second;
			CNavArea* pPhantom = mesh->CreateArea(-1, nullptr);
			pPhantom->SetID(id);
			byID[id] = pPhantom;
			return pPhantom;
		};
		// Ladders are made on first use, so up and down references to one id share an object.
		std::map<uint32, CNavLadder*> ladders;
		auto ladderOf = [&](uint32 id) {
			auto it = ladders.find(id);
			if (it != ladders.end())
				return it->second;
			CNavLadder* pLadder = new CNavLadder(mesh.get());
			pLadder->m_nID = int32(id);
			ladders[id] = pLadder;
			return pLadder;
		};
		// Connections wait for this second pass so that an area can refer to one listed after it.
		// In a single pass that target would wrongly become a phantom.
		for (size_t i = 0; i < desc.m_Areas.size(); ++i)
		{
			const Area_t& a = desc.m_Areas[i];
			for (int e = 0; e < 4; ++e)
				for (const Connection_t& c : a.m_Connections[e])
					areas[i]->AddOutgoingConnection(e, areaOf(c.m_nTarget), uint8(c.m_nEdge));
			for (uint32 id : a.m_LaddersUp)
				areas[i]->AddLadder(ladderOf(id), CNavArea::LADDER_UP);
			for (uint32 id : a.m_LaddersDown)
				areas[i]->AddLadder(ladderOf(id), CNavArea::LADDER_DOWN);
		}
		CUtlBuffer out;
		// Walks only the described areas, so phantoms add no bytes and the count written by
		// WriteNavFile still matches.
		for (size_t i = 0; i < areas.size(); ++i)
		{
			const Area_t& a = desc.m_Areas[i];
			if (a.m_nPolygon == -1 || geometry.IsValidPolygon(a.m_nPolygon))
			{
				areas[i]->Save(out);
				continue;
			}
			CBytes record;
			WriteAreaFieldByField(record, a, desc.m_nVersion);
			out.Put(record.m_Bytes.data(), int(record.m_Bytes.size()));
		}
		// The scratch mesh's areas point at each other and at ladders it does not own.
		std::vector<const CNavLadder*> owned;
		owned.reserve(ladders.size());
		for (auto& [id, pLadder] : ladders)
			owned.push_back(pLadder);
		std::sort(owned.begin(), owned.end());
		// The areas must let go of the ladders before these are deleted, because the mesh and its
		// areas live on until the end of the block.
		CNavArea::RemoveLaddersFromAllAreas(owned.data(), int(owned.size()));
		for (auto& [id, pLadder] : ladders)
			delete pLadder;
		bytes.assign(static_cast<const char*>(out.Base()), size_t(out.TellMaxPut()));
	}
	SetNavNextAreaID(nextArea);
	SetNavNextLadderID(nextLadder);
	return bytes;
}

void WriteAreaFieldByField(CBytes& out, const Area_t& a, uint32 version)
{
	out.Put(a.m_nID);
	// The attribute field widens with the version, from 8 to 16, 32 and then 64 bits; higher bits
	// are cut off in the narrower forms.
	if (version <= 8)
		out.Put(uint8(a.m_nAttributes));
	else if (version <= 12)
		out.Put(uint16(a.m_nAttributes));
	else if (version <= 21)
		out.Put(uint32(a.m_nAttributes));
	else
		out.Put(uint64(a.m_nAttributes));
	if (version >= 28)
		out.Put(a.m_nHull);
	int lists = 4;
	if (version <= 19)
	{
		Vector c[4];
		for (size_t i = 0; i < 4 && i < a.m_Corners.size(); ++i)
			c[i] = a.m_Corners[i];
		// Two opposite corners are stored in full and the other two only by height, so the x and y
		// of corners 1 and 3 do not reach the file.
		out.PutVector(c[0]);
		out.PutVector(c[2]);
		out.Put(c[1].z);
		out.Put(c[3].z);
	}
	else if (version <= 30)
	{
		// Any value but -1 replaces the stored count while the real corners still follow, which
		// lets a test make the two disagree.
		const int32 count = a.m_nStoredCornerCount != -1 ? a.m_nStoredCornerCount : int32(a.m_Corners.size());
		out.Put(count);
		for (const Vector& v : a.m_Corners)
			out.PutVector(v);
		if (version >= 24)
			out.Put(0.0f);
		// One connection list is written per stored corner, up to four: a count of 3 gives three
		// lists, while zero or less keeps all four.
		if (count > 0)
			lists = count;
	}
	else
	{
		out.Put(a.m_nPolygon);
		out.Put(0.0f);
	}
	for (int e = 0; e < lists && e < 4; ++e)
	{
		out.Put(uint32(a.m_Connections[e].size()));
		for (const Connection_t& c : a.m_Connections[e])
		{
			out.Put(c.m_nTarget);
			// Before version 21 a connection is the target id alone, without the edge it meets.
			if (version >= 21)
				out.Put(c.m_nEdge);
		}
	}
	// Old versions end their record here, and those before version 4 a little further down.
	if (version < 2)
		return;
	out.Put(uint8(0));
	if (version <= 14)
		out.Put(uint8(0));
	if (version < 4)
		return;
	out.Put(uint32(0));
	// The place entry exists only in versions 5 to 22; outside that range the described value is
	// ignored.
	if (version >= 5 && version <= 22)
		out.Put(a.m_nPlaceEntry);
	if (version >= 7)
	{
		out.Put(uint32(a.m_LaddersUp.size()));
		for (uint32 id : a.m_LaddersUp)
			out.Put(id);
		out.Put(uint32(a.m_LaddersDown.size()));
		for (uint32 id : a.m_LaddersDown)
			out.Put(id);
	}
	if (version >= 8 && version <= 17)
	{
		out.Put(0.0f);
		out.Put(0.0f);
	}
	if (version == 16)
	{
		for (int i = 0; i < 4; ++i)
			out.Put(0.0f);
		out.Put(uint32(0));
		out.Put(uint32(0));
	}
	if (version >= 19 && version <= 22)
	{
		for (int i = 0; i < 3; ++i)
			out.Put(0.0f);
	}
}

void WriteHull(CBytes& out, const NavGenHull_t& h, uint32 E)
{
	// E is the version of the parameter block, not of the file.
	if (E >= 9)
		out.Put(uint8(h.m_bEnabled ? 1 : 0));
	out.Put(h.m_flRadius);
	out.Put(h.m_flHeight);
	if (E >= 8)
	{
		out.Put(uint8(h.m_bShortHeightEnabled ? 1 : 0));
		out.Put(h.m_flShortHeight);
	}
	if (E >= 13)
	{
		out.Put(uint8(h.m_bCrawlEnabled ? 1 : 0));
		out.Put(h.m_flCrawlHeight);
	}
	out.Put(h.m_flMaxClimb);
	out.Put(h.m_nMaxSlope);
	out.Put(h.m_flMaxJumpDownDist);
	out.Put(h.m_flMaxJumpHorizDistBase);
	out.Put(h.m_flMaxJumpUpDist);
	if (E >= 11)
		out.Put(h.m_nBorderErosion);
}

void WriteParams(CBytes& out, const FileDesc_t& desc)
{
	const CNavGenParams& p = desc.m_Params;
	// Files before version 28 carry no parameter version and are laid out as version 0.
	const uint32 E = desc.m_nVersion >= 28 ? desc.m_nParamsVersion : 0;
	// Missing hulls read as default ones, so the fixed three-hull layouts can be written from a
	// shorter list.
	auto hull = [&](int i) { return i < p.m_Hulls.Count() ? p.m_Hulls[i] : NavGenHull_t(); };
	if (desc.m_nVersion >= 28)
		out.Put(E);
	if (desc.m_nVersion >= 28 && E >= 3)
		out.Put(int32(p.m_bUseProjectDefaults ? 1 : 0));
	out.Put(p.m_flTileSize);
	out.Put(p.m_flCellSize);
	out.Put(p.m_flCellHeight);
	if (E >= 5)
	{
		out.Put(p.m_nRegionMinSize);
		out.Put(p.m_nRegionMergeSize);
		out.Put(p.m_flDetailSampleDist);
		out.Put(p.m_flDetailSampleMaxError);
		out.Put(p.m_nEdgeMaxLen);
		out.Put(p.m_flEdgeMaxError);
		out.Put(p.m_nVertsPerPoly);
	}
	if (E >= 7)
		out.Put(p.m_flSmallAreaOnEdgeRemovalSize);
	if (E >= 12)
	{
		out.PutString(p.m_sAgentHullPreset.Get());
		out.PutString(p.m_sAgentHullsZDataOverride.Get());
	}
	// From parameter version 12 the real hull count is stored. Earlier versions always hold three,
	// so further hulls are dropped.
	if (E >= 5)
		out.Put(int32(E >= 12 ? p.m_Hulls.Count() : 3));
	if (E >= 6)
	{
		const int count = E >= 12 ? p.m_Hulls.Count() : 3;
		for (int i = 0; i < count; ++i)
			WriteHull(out, hull(i), E);
	}
	else
	{
		// Before version 6 hull sizes are loose numbers whose order depends on the version.
		// Version 5 groups three radii and then three heights, version 4 puts two heights before
		// two radii, and versions 1 to 3 place the old count field between the two radii.
		if (E == 5)
		{
			for (int i = 0; i < 3; ++i)
				out.Put(hull(i).m_flRadius);
			for (int i = 0; i < 3; ++i)
				out.Put(hull(i).m_flHeight);
		}
		else if (E == 4)
		{
			out.Put(desc.m_nOldHullCountField);
			out.Put(hull(0).m_flHeight);
			out.Put(hull(1).m_flHeight);
			out.Put(hull(0).m_flRadius);
			out.Put(hull(1).m_flRadius);
		}
		else if (E >= 1)
		{
			out.Put(hull(0).m_flHeight);
			out.Put(hull(0).m_flRadius);
			out.Put(desc.m_nOldHullCountField);
			out.Put(hull(1).m_flRadius);
		}
		else
		{
			out.Put(hull(0).m_flHeight);
			out.Put(hull(0).m_flRadius);
		}
		// These older layouts have one set of movement limits, taken from the first hull.
		out.Put(hull(0).m_flMaxClimb);
		out.Put(hull(0).m_nMaxSlope);
		out.Put(hull(0).m_flMaxJumpDownDist);
		out.Put(hull(0).m_flMaxJumpHorizDistBase);
		if (E >= 2)
			out.Put(hull(0).m_flMaxJumpUpDist);
	}
	if (E >= 10)
		out.Put(uint8(p.m_nTrailingFlag));
	// The same seven settings that newer versions write near the front, here at the end and in
	// another order. The two conditions exclude each other, so they are written exactly once.
	if (E <= 4)
	{
		out.Put(p.m_nRegionMinSize);
		out.Put(p.m_nRegionMergeSize);
		out.Put(p.m_nEdgeMaxLen);
		out.Put(p.m_flEdgeMaxError);
		out.Put(p.m_nVertsPerPoly);
		out.Put(p.m_flDetailSampleDist);
		out.Put(p.m_flDetailSampleMaxError);
	}
}

void WriteKV3(CBytes& out, const FileDesc_t& desc, int which)
{
	// Each block starts on an 8-byte boundary of the file, so this must be given the main buffer
	// and not a partial one.
	out.Align8();
	// An empty string stands for an empty table in binary form; anything else is copied unchanged,
	// so a test can supply a malformed block.
	out.PutRaw(desc.m_KV3[which].empty() ? EmptyTableDocument() : desc.m_KV3[which]);
}
} // namespace

std::string KV3BlockBytes(const KeyValues3& value, bool bBinary)
{
	CUtlBuffer buffer;
	CUtlString error;
	SaveKV3(bBinary ? g_KV3Encoding_Binary : g_KV3Encoding_Text, g_KV3Format_Generic, &value, &error, &buffer);
	std::string bytes(static_cast<const char*>(buffer.Base()), size_t(buffer.TellMaxPut()));
	// Text documents get a closing zero byte, which counts towards the returned size.
	if (!bBinary)
		bytes.push_back('\0');
	return bytes;
}

std::string WriteNavFile(const FileDesc_t& desc)
{
	const uint32 v = desc.m_nVersion;
	CBytes out;
	out.Put(desc.m_nMagic);
	out.Put(v);
	if (v >= 10)
		out.Put(desc.m_nSubVersion);
	if (v >= 4 && v <= 28)
		out.Put(uint32(0));
	if (v >= 14)
		out.Put(uint8(desc.m_bAnalyzed ? 1 : 0));
	if (v >= 5)
	{
		out.Put(uint16(desc.m_Places.size()));
		for (size_t i = 0; i < desc.m_Places.size(); ++i)
		{
			const std::string& name = desc.m_Places[i];
			// A non-negative entry replaces only the stored length. By default it includes the
			// terminator, so "Kitchen" stores 8; the name itself is written in full either way.
			const int stored = i < desc.m_PlaceStoredLengths.size() && desc.m_PlaceStoredLengths[i] >= 0
				? desc.m_PlaceStoredLengths[i]
				: int(name.size() + 1);
			out.Put(uint16(stored));
			out.PutString(name);
		}
		if (v >= 12)
			out.Put(uint8(desc.m_bHasUnnamedAreas ? 1 : 0));
	}
	if (v >= 31)
	{
		if (v >= 36)
			WriteKV3(out, desc, 0);
		out.Put(int32(desc.m_Vertices.size()));
		for (const Vector& p : desc.m_Vertices)
			out.PutVector(p);
		out.Put(int32(desc.m_Polygons.size()));
		for (const Polygon_t& p : desc.m_Polygons)
		{
			// As with areas, a value other than -1 changes the stored count but not the corners
			// that follow.
			out.Put(uint8(p.m_nStoredCornerCount != -1 ? p.m_nStoredCornerCount : int(p.m_Corners.size())));
			for (int32 c : p.m_Corners)
				out.Put(c);
			if (v >= 35)
				out.Put(p.m_nOwner);
		}
		if (v >= 32)
		{
			out.Put(desc.m_nGeometryFlags);
			// Only bit 0 brings a gravity list with it; the other bits are written as given.
			if (desc.m_nGeometryFlags & 1)
			{
				out.Put(int32(desc.m_Gravity.size()));
				for (const Vector& g : desc.m_Gravity)
					out.PutVector(g);
			}
		}
		if (v >= 35)
		{
			out.Put(int32(desc.m_MovableMeshes.size()));
			for (const MovableMesh_t& m : desc.m_MovableMeshes)
			{
				out.PutString(m.m_sPath);
				for (float f : m.m_Transform)
					out.Put(f);
			}
		}
	}
	if (v >= 36)
		WriteKV3(out, desc, 1);
	out.Put(uint32(desc.m_Areas.size()));
	if (v >= 31)
		out.PutRaw(SaveAreasOnScratchMesh(desc));
	else
		for (const Area_t& a : desc.m_Areas)
			WriteAreaFieldByField(out, a, v);
	if (v >= 6)
	{
		out.Put(uint32(desc.m_Ladders.size()));
		for (const Ladder_t& l : desc.m_Ladders)
		{
			out.Put(l.m_nID);
			out.Put(l.m_flWidth);
			out.PutVector(l.m_vTop);
			out.PutVector(l.m_vBottom);
			out.Put(l.m_flLength);
			out.Put(l.m_nDirection);
			if (v == 6)
				out.Put(uint8(0));
			// Version 26 ends a ladder with three floats and has no area ids, so the rest of the
			// loop body is skipped.
			if (v == 26)
			{
				for (int i = 0; i < 3; ++i)
					out.Put(0.0f);
				continue;
			}
			// Five area slots are written up to version 32 and seven from version 33 on.
			for (int slot = 0; slot < 5; ++slot)
				out.Put(l.m_Areas[slot]);
			if (v >= 33)
			{
				out.Put(l.m_Areas[5]);
				out.Put(l.m_Areas[6]);
			}
		}
	}
	if (v >= 30)
	{
		out.Put(uint32(desc.m_Links.size()));
		for (const Link_t& link : desc.m_Links)
		{
			out.PutVector(link.m_vStart);
			out.PutVector(link.m_vEnd);
			// The explicit size keeps zero bytes inside the data, which a plain C string would
			// stop at.
			out.PutRaw(std::string(reinterpret_cast<const char*>(link.m_Data), sizeof(link.m_Data)));
		}
	}
	if (v >= 25 || !desc.m_Links.empty())
		WriteParams(out, desc);
	if (v >= 36)
		WriteKV3(out, desc, 2);
	return out.m_Bytes;
}

namespace
{
Area_t SquareArea(uint32 id, uint32 version, float x0, std::vector<Vector>* vertices)
{
	Area_t a;
	a.m_nID = id;
	const Vector corners[4] = {{x0, 0, 0}, {x0 + 100, 0, 0}, {x0 + 100, 100, 0}, {x0, 100, 0}};
	// From version 31 corners live in the shared vertex list and areas refer to polygons. Older
	// areas hold their own corners, and the vertex list stays untouched.
	if (version >= 31)
	{
		for (const Vector& c : corners)
			vertices->push_back(c);
	}
	else
		a.m_Corners.assign(corners, corners + 4);
	return a;
}
} // namespace

FileDesc_t MakeTwoSquareFile(uint32 version)
{
	FileDesc_t desc;
	desc.m_nVersion = version;
	desc.m_Places = {"Kitchen"};
	Area_t a = SquareArea(1, version, 0.0f, &desc.m_Vertices);
	Area_t b = SquareArea(2, version, 100.0f, &desc.m_Vertices);
	if (version >= 31)
	{
		// These indices rely on the left square's four vertices having been added first. The
		// common side is stored twice: vertices 1 and 4 are both at (100, 0, 0).
		desc.m_Polygons.push_back(Polygon_t{{0, 1, 2, 3}});
		desc.m_Polygons.push_back(Polygon_t{{4, 5, 6, 7}});
		a.m_nPolygon = 0;
		b.m_nPolygon = 1;
	}
	// Edge 1 of the left square (its east side) meets edge 3 of the right one.
	a.m_Connections[1].push_back(Connection_t{2, 3});
	// Connections are one-way, so the return link is added separately.
	b.m_Connections[3].push_back(Connection_t{1, 1});
	a.m_nPlaceEntry = 1;
	desc.m_Areas = {a, b};
	Ladder_t ladder;
	ladder.m_nID = 1;
	ladder.m_vTop = Vector(50, 50, 100);
	ladder.m_vBottom = Vector(50, 50, 0);
	ladder.m_flLength = 100.0f;
	ladder.m_nDirection = 1;
	ladder.m_Areas[0] = 2;
	ladder.m_Areas[4] = 1;
	desc.m_Ladders = {ladder};
	if (version >= 30)
	{
		Link_t link;
		link.m_vStart = Vector(1, 2, 3);
		link.m_vEnd = Vector(4, 5, 6);
		link.m_Data[0] = 0xAB;
		desc.m_Links = {link};
	}
	desc.m_Params = GetProjectDefaultNavGenParams();
	return desc;
}

// Lays out the areas row by row on a square grid, joined to their neighbours, as a version 36
// description. With ladders above zero, areas must be at least 1, since it is used as a divisor.
FileDesc_t MakeGridFile(int areas, int ladders)
{
	FileDesc_t desc;
	desc.m_nVersion = 36;
	int side = 1;
	// Finds the smallest square grid that holds the areas: 10 areas give a side of 4, with the
	// last rows partly empty.
	while (side * side < areas)
		++side;
	const float size = 25.0f;
	for (int y = 0; y <= side; ++y)
		for (int x = 0; x <= side; ++x)
			desc.m_Vertices.push_back(Vector(float(x) * size, float(y) * size, 0.0f));
	// Each row has one more vertex than cells. With a side of 4, vertex (1, 2) is 2 * 5 + 1 = 11.
	auto vertex = [&](int x, int y) { return int32(y * (side + 1) + x); };
	desc.m_Areas.reserve(size_t(areas));
	for (int i = 0; i < areas; ++i)
	{
		const int x = i % side, y = i / side;
		desc.m_Polygons.push_back(Polygon_t{{vertex(x, y), vertex(x + 1, y), vertex(x + 1, y + 1), vertex(x, y + 1)}});
		Area_t a;
		a.m_nID = uint32(i + 1);
		a.m_nPolygon = i;
		auto id = [&](int nx, int ny) {
			// Adding the side first keeps the remainder from going negative, so x = -1 wraps to
			// column 3 on a side of 4.
			nx = (nx + side) % side;
			ny = (ny + side) % side;
			const int index = ny * side + nx;
			// A neighbour in the empty part of the grid is replaced by the area itself. Of 10
			// areas, index 9 sits at (1, 2); its east cell would be index 10, so it links to its
			// own id 10.
			return uint32((index < areas ? index : i) + 1);
		};
		// Edges: 0 south (y), 1 east, 2 north, 3 west; each faces the neighbour's opposite edge.
		a.m_Connections[0].push_back(Connection_t{id(x, y - 1), 2});
		a.m_Connections[1].push_back(Connection_t{id(x + 1, y), 3});
		a.m_Connections[2].push_back(Connection_t{id(x, y + 1), 0});
		a.m_Connections[3].push_back(Connection_t{id(x - 1, y), 1});
		desc.m_Areas.push_back(std::move(a));
	}
	for (int i = 0; i < ladders; ++i)
	{
		Ladder_t l;
		l.m_nID = uint32(i + 1);
		// The stride scatters the ladders: with 10 areas, ladders 0, 1 and 2 land in areas 0, 7
		// and 4. As 197 is prime, cells repeat only after a full round unless the area count is a
		// multiple of it.
		const int area = (i * 197) % areas;
		const float x = float(area % side) * size + size * 0.5f, y = float(area / side) * size + size * 0.5f;
		l.m_vBottom = Vector(x, y, 0.0f);
		l.m_vTop = Vector(x, y, 100.0f);
		l.m_flLength = 100.0f;
		// Area ids start at 1 while indices start at 0. The next index wraps, so the last area
		// pairs with id 1.
		l.m_Areas[0] = uint32((area + 1) % areas + 1);
		l.m_Areas[4] = uint32(area + 1);
		desc.m_Ladders.push_back(l);
	}
	desc.m_Params = GetProjectDefaultNavGenParams();
	return desc;
}
} // namespace navtest
