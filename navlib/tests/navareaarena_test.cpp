// The area arena: lists whose block is borrowed from it, and loads that place their areas in it against loads whose
// areas a derived mesh allocates one by one (the plain path): the same mesh, messages and results.
#include "navrandommesh.h"

#include <navlib/nav_mesh.h>
#include <navlib/navladder.h>

#include <logtestsupport/logcapture.h>
#include <navtestsupport/navfilewriter.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
NavConnection_t Entry(uintptr_t id, uint8 edge)
{
	NavConnection_t c;
	c.m_nAreaID = id;
	c.m_nEdge = edge;
	return c;
}

std::vector<uintptr_t> IDs(const CNavCountedList<NavConnection_t>& list)
{
	std::vector<uintptr_t> ids;
	for (int i = 0; i < list.Count(); ++i)
		ids.push_back(list[i].m_nAreaID);
	return ids;
}

TEST(NavAreaArena, HandsOutAlignedBlocksAcrossChunks)
{
	CNavAreaArena arena;
	EXPECT_TRUE(arena.IsEmpty());
	std::vector<uint8*> blocks;
	for (int i = 0; i < 3000; ++i)
	{
		// Sizes that are not multiples of 8 and blocks larger than the first chunk.
		const size_t bytes = i == 1000 ? CNavAreaArena::MIN_CHUNK_BYTES * 3 : size_t(1 + i % 61);
		uint8* p = static_cast<uint8*>(arena.Alloc(bytes));
		ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
		std::memset(p, i & 0xFF, bytes);
		blocks.push_back(p);
	}
	for (int i = 0; i < 3000; ++i)
		EXPECT_EQ(blocks[size_t(i)][0], uint8(i & 0xFF)) << i; // no block overlaps a later one
	EXPECT_FALSE(arena.IsEmpty());
	arena.Release();
	EXPECT_TRUE(arena.IsEmpty());
}

// A borrowed block is never freed or resized in place: growing moves the entries to the heap, shrinking and
// emptying only let go of it. (The sanitizer build reports a free or reallocation of arena memory.)
TEST(NavAreaArena, ABorrowedListKeepsItsEntriesThroughEveryChange)
{
	CNavAreaArena arena;
	CNavCountedList<NavConnection_t> list;
	NavConnection_t* entries = list.SetCountUninitialized(4, arena);
	for (int i = 0; i < 4; ++i)
		entries[i] = Entry(uintptr_t(10 + i), uint8(i));
	EXPECT_TRUE(list.IsBorrowed());
	EXPECT_EQ(list.Block(), static_cast<const void*>(reinterpret_cast<const uint8*>(entries) - 8));

	list.Remove(1);
	EXPECT_EQ(IDs(list), (std::vector<uintptr_t>{10, 12, 13}));
	list.FastRemove(0);
	EXPECT_EQ(IDs(list), (std::vector<uintptr_t>{13, 12}));
	EXPECT_TRUE(list.IsBorrowed());

	list.AddToTail(list[0]); // an entry of the block that moves
	EXPECT_FALSE(list.IsBorrowed());
	EXPECT_EQ(IDs(list), (std::vector<uintptr_t>{13, 12, 13}));
	EXPECT_EQ(list[2].m_nEdge, 3);

	list.SetCountUninitialized(2, arena)[0] = Entry(7, 0); // the heap block is freed
	list[1] = Entry(8, 1);
	list.Truncate(0);
	EXPECT_EQ(list.Block(), nullptr);
	list.SetCountUninitialized(1, arena)[0] = Entry(9, 2);
	list.Free();
	EXPECT_EQ(list.Count(), 0);
	list.SetCountUninitialized(1, arena)[0] = Entry(9, 2);
	// The list's destructor lets go of the borrowed block; the arena frees it after.
}

// Areas this mesh allocates itself: no area and no list of the load is placed in the arena.
class CHeapAreaMesh : public CNavMesh
{
public:
	CNavArea* CreateArea(int polygon, CNavArea* pArea) override
	{
		return CNavMesh::CreateArea(polygon, pArea ? pArea : new CNavArea(this));
	}
};

std::string Bits(const Vector& v)
{
	char text[96];
	std::snprintf(text, sizeof(text), "(%a %a %a)", double(v.x), double(v.y), double(v.z));
	return text;
}

std::string AreaName(const CNavArea* pArea)
{
	return pArea ? "#" + std::to_string(pArea->GetMeshIndex()) + "/" + std::to_string(pArea->GetID()) : "-";
}

std::string Connections(const CNavCountedList<NavConnection_t>& list, bool bResolved)
{
	std::string text = "[";
	for (int i = 0; i < list.Count(); ++i)
	{
		text += bResolved ? AreaName(list[i].m_pArea) : std::to_string(list[i].m_nAreaID);
		text += ":" + std::to_string(list[i].m_nEdge) + " ";
	}
	return text + "]";
}

// Everything a load leaves in a mesh, written out: areas with their geometry bits, lists and ladders, the grid,
// the id lookup, ladders, geometry, places, links, parameters and the process-wide next ids.
std::string Describe(const CNavMesh& mesh)
{
	std::string text;
	const bool bResolved = mesh.IsPostLoaded();
	text += "post-loaded " + std::to_string(bResolved) + " analyzed " + std::to_string(mesh.IsAnalyzed()) + "\n";
	uint32 largestID = 0;
	for (int i = 0; i < mesh.GetAreaCount(); ++i)
	{
		const CNavArea* a = mesh.GetArea(i);
		if (!a)
		{
			text += "null\n";
			continue;
		}
		largestID = a->GetID() > largestID ? a->GetID() : largestID;
		text += AreaName(a) + " attr " + std::to_string(a->GetAttributes()) + " hull " +
			std::to_string(a->GetHullIndex()) + " polygon " + std::to_string(a->GetPolygonIndex()) + " flags " +
			std::to_string(a->GetFlags()) + " grid " + std::to_string(a->IsInGrid()) + " flat " +
			std::to_string(a->IsFlat()) + " movable " + std::to_string(a->GetMovableMeshIndex()) + " " +
			Bits(a->GetCenter()) + Bits(a->GetNormal()) + Bits(a->GetMins()) + Bits(a->GetMaxs()) + "\n";
		for (int e = 0; e < CNavPoly::MAX_EDGES; ++e)
			text += "  " + std::to_string(e) + " out " + Connections(a->GetOutgoing(e), bResolved) + " in " +
				Connections(a->GetIncoming(e), true) + "\n";
		for (int direction = CNavArea::LADDER_UP; direction <= CNavArea::LADDER_DOWN; ++direction)
		{
			const CNavCountedList<NavLadderRef_t>* ladders = a->GetLadders(direction);
			text += "  ladders " + std::to_string(direction) + ":";
			for (int l = 0; ladders && l < ladders->Count(); ++l)
				text += " " + (bResolved ? std::to_string((*ladders)[l].m_pLadder ? (*ladders)[l].m_pLadder->m_nID : -1)
					: std::to_string((*ladders)[l].m_nLadderID));
			text += "\n";
		}
	}
	text += "by id (" + std::to_string(mesh.GetAreaByIDCount()) + "):";
	for (uint32 id = 0; id <= largestID + 1; ++id)
		text += " " + AreaName(mesh.FindAreaByID(id));
	const NavAreaGrid_t& grid = mesh.GetGrid();
	text += "\ngrid " + std::to_string(grid.m_nSizeX) + " x " + std::to_string(grid.m_nSizeY) + " at " +
		Bits(Vector(grid.m_flMinX, grid.m_flMinY, grid.m_flGridCellSize)) + "\n";
	for (int layer = 0; layer < grid.m_Layers.Count(); ++layer)
	{
		text += " layer " + std::to_string(layer) + " of " + std::to_string(grid.m_Layers[layer].Count()) + ":";
		for (int cell = 0; cell < grid.m_Layers[layer].Count(); ++cell)
			for (const CNavArea* a : grid.m_Layers[layer][cell])
				text += " " + std::to_string(cell) + "=" + AreaName(a);
		text += "\n";
	}
	for (int l = 0; l < mesh.GetLadderCount(); ++l)
	{
		const CNavLadder* ladder = mesh.GetLadder(l);
		text += "ladder " + std::to_string(ladder->m_nID) + " " + Bits(ladder->m_vTop) + Bits(ladder->m_vBottom) +
			Bits(ladder->m_vNormal) + " " + std::to_string(ladder->m_nDirection) + ":";
		for (int slot = 0; slot < CNavLadder::SLOT_COUNT; ++slot)
			text += " " + AreaName(GetLadderArea(*ladder, slot));
		text += "\n";
	}
	const NavGeometryManager& geometry = mesh.GetGeometry();
	text += "geometry " + std::to_string(geometry.GetVertexCount()) + " " + std::to_string(geometry.GetPolygonCount()) +
		" flags " + std::to_string(geometry.GetFlags()) + "\n";
	for (int v = 0; v < geometry.GetVertexCount(); ++v)
		text += std::to_string(geometry.GetRefCount(v)) + " ";
	if (const NavPlaceDirectory_t* places = mesh.GetPlaceDirectory())
	{
		text += "\nplaces";
		for (int32 place : places->m_Places)
			text += " " + std::to_string(place);
	}
	text += "\nlinks " + std::to_string(mesh.GetGeneratedLinks().Count()) + " hulls " +
		std::to_string(mesh.GetGenParams().m_Hulls.Count()) + " next ids " + std::to_string(GetNavNextAreaID()) +
		" " + std::to_string(GetNavNextLadderID()) + "\n";
	return text;
}

struct Loaded_t
{
	int m_nResult;
	std::string m_Log;
	std::string m_Mesh;
};

Loaded_t LoadInto(CNavMesh& mesh, const std::string& bytes)
{
	testsupport::CLogCapture log;
	const int result = mesh.LoadNavMesh(bytes.data(), uint32(bytes.size()));
	return Loaded_t{result, log.All(), Describe(mesh)};
}

void ExpectSameLoads(CNavMesh& arenaMesh, CNavMesh& heapMesh, const std::string& bytes, const std::string& name)
{
	const Loaded_t fast = LoadInto(arenaMesh, bytes);
	const Loaded_t plain = LoadInto(heapMesh, bytes);
	EXPECT_EQ(fast.m_nResult, plain.m_nResult) << name;
	EXPECT_EQ(fast.m_Log, plain.m_Log) << name;
	EXPECT_EQ(fast.m_Mesh, plain.m_Mesh) << name;
}

std::vector<std::pair<std::string, std::string>> Files()
{
	std::vector<std::pair<std::string, std::string>> files;
	for (uint32 version = 0; version <= 36; ++version)
		files.emplace_back("two squares v" + std::to_string(version),
			navtest::WriteNavFile(navtest::MakeTwoSquareFile(version)));
	files.emplace_back("grid", navtest::WriteNavFile(navtest::MakeGridFile(150, 20)));
	for (uint32 seed = 1; seed <= 6; ++seed)
		files.emplace_back("random " + std::to_string(seed), navtest::WriteNavFile(navtest::RandomMeshFile(seed)));
	return files;
}

TEST(NavAreaArena, LoadsMatchLoadsOfAreasOnTheHeap)
{
	testsupport::CLogCapture quiet;
	CNavMesh arenaMesh;
	CHeapAreaMesh heapMesh;
	for (const auto& [name, bytes] : Files())
		ExpectSameLoads(arenaMesh, heapMesh, bytes, name);
	// The two paths are the ones meant: the last file's lists are borrowed in one mesh only.
	EXPECT_TRUE(arenaMesh.GetArea(0)->GetOutgoing(1).IsBorrowed());
	EXPECT_FALSE(heapMesh.GetArea(0)->GetOutgoing(1).IsBorrowed());
	EXPECT_EQ(arenaMesh.GetArea(0)->GetOutgoing(1).Count(), heapMesh.GetArea(0)->GetOutgoing(1).Count());
}

// Cut files fail at every length with the same message and leave the same mesh (a cut in the last block leaves
// unresolved areas, whose lists are borrowed until the next load).
TEST(NavAreaArena, TruncatedLoadsMatchLoadsOfAreasOnTheHeap)
{
	testsupport::CLogCapture quiet;
	CNavMesh arenaMesh;
	CHeapAreaMesh heapMesh;
	for (const auto& [name, bytes] : Files())
	{
		if (name.find("v1") == std::string::npos && name != "two squares v36" && name != "random 1")
			continue;
		for (size_t length = 0; length < bytes.size(); length += 1 + length / 64)
			ExpectSameLoads(arenaMesh, heapMesh, bytes.substr(0, length), name + " cut at " + std::to_string(length));
	}
}

// Loaded areas are edited, destroyed and dropped by the next load as any other: lists that grow leave the arena,
// areas destroyed one by one leave their neighbours' borrowed lists consistent.
TEST(NavAreaArena, AreasOfALoadCanBeEditedAndDestroyed)
{
	testsupport::CLogCapture quiet;
	const std::string bytes = navtest::WriteNavFile(navtest::MakeGridFile(150, 20));
	CNavMesh arenaMesh;
	CHeapAreaMesh heapMesh;
	for (CNavMesh* mesh : {static_cast<CNavMesh*>(&arenaMesh), static_cast<CNavMesh*>(&heapMesh)})
	{
		ASSERT_EQ(mesh->LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK);
		CNavArea* a = mesh->FindAreaByID(80);
		CNavArea* b = mesh->FindAreaByID(90);
		a->AddOutgoingConnection(3, b, 0);
		b->AddIncomingConnection(a, 0, 3);
		// Ladders keep the areas at their ends, so none of these is at a ladder.
		for (const uint32 id : {81u, 93u, 8u})
			mesh->DestroyArea(mesh->FindAreaByID(id));
	}
	EXPECT_EQ(Describe(arenaMesh), Describe(heapMesh));
	// In the grid of 13 x 13 squares, area 80 has 67 to the south, 81 to the east, 93 to the north and 79 to the west.
	const CNavArea* a = arenaMesh.FindAreaByID(80);
	EXPECT_TRUE(a->GetOutgoing(0).IsBorrowed());
	EXPECT_EQ(a->GetOutgoing(0)[0].m_pArea, arenaMesh.FindAreaByID(67));
	EXPECT_EQ(a->GetOutgoing(1).Count(), 0); // the destroyed neighbours are gone from the borrowed lists
	EXPECT_EQ(a->GetOutgoing(2).Count(), 0);
	EXPECT_EQ(a->GetOutgoing(3).Count(), 2);
	EXPECT_FALSE(a->GetOutgoing(3).IsBorrowed());
	ExpectSameLoads(arenaMesh, heapMesh, bytes, "reload");
}
} // namespace
