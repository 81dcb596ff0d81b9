// The id lookup of a load: a load with dense ids fills only the table indexed by id and the hash table later,
// against a mesh whose hash table takes every area as it is added (the plain path). Lookups, counts, the
// lookups of an extension during the load, and the edits after it agree.
#include "navrandommesh.h"

#include <navlib/nav_mesh.h>
#include <navlib/navladder.h>

#include <logtestsupport/logcapture.h>
#include <navtestsupport/navfilewriter.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Every area goes into the hash table as it is added.
class CHashedIDMesh : public CNavMesh
{
public:
	int AddArea(CNavArea* pArea, int movableMeshIndex, bool bNotify) override
	{
		DropDenseIDLookup();
		return CNavMesh::AddArea(pArea, movableMeshIndex, bNotify);
	}
};

// Looks up, as each area is added, the area's id and the ids around it.
class CLookupRecorder : public INavMeshExtension
{
public:
	int OnAreaAdded(CNavMesh* pMesh, CNavArea* pArea) override
	{
		for (uint32 id = pArea->GetID() > 2 ? pArea->GetID() - 2 : 0; id <= pArea->GetID() + 2; ++id)
		{
			const CNavArea* pFound = pMesh->FindAreaByID(id);
			m_Seen += pFound ? std::to_string(pFound->GetMeshIndex()) + " " : "- ";
		}
		m_Seen += std::to_string(pMesh->GetAreaByIDCount()) + "\n";
		return 0;
	}
	std::string m_Seen;
};

// The lookups of every id the remapped file can hold, the ids next to them and the extremes.
std::string Lookups(const CNavMesh& mesh, const std::function<uint32(uint32)>& remap)
{
	std::string text = std::to_string(mesh.GetAreaByIDCount()) + ":";
	std::vector<uint32> ids = {0u, 1u, 0xFFFFFFFFu, 0x80000000u};
	for (uint32 k = 1; k <= 90; ++k)
		for (const uint32 id : {remap(k) - 1, remap(k), remap(k) + 1})
			ids.push_back(id);
	for (const uint32 id : ids)
	{
		const CNavArea* pArea = mesh.FindAreaByID(id);
		text += " " + (pArea ? std::to_string(pArea->GetMeshIndex()) : std::string("-"));
	}
	return text;
}

// The random mesh with its area ids (and the ids that refer to areas) passed through remap.
std::string RemappedFile(uint32 seed, const std::function<uint32(uint32)>& remap)
{
	navtest::FileDesc_t desc = navtest::RandomMeshFile(seed);
	for (navtest::Area_t& area : desc.m_Areas)
	{
		area.m_nID = remap(area.m_nID);
		for (auto& list : area.m_Connections)
			for (navtest::Connection_t& c : list)
				c.m_nTarget = remap(c.m_nTarget);
	}
	for (navtest::Ladder_t& ladder : desc.m_Ladders)
		for (uint32& id : ladder.m_Areas)
			id = id ? remap(id) : 0;
	return navtest::WriteNavFile(desc);
}

struct IDCase_t
{
	const char* m_pszName;
	std::function<uint32(uint32)> m_Remap;
};

TEST(NavAreaIDs, ALoadsLookupsMatchAHashTableFilledAreaByArea)
{
	const IDCase_t cases[] = {
		{"one to n", [](uint32 id) { return id; }},
		{"from zero", [](uint32 id) { return id - 1; }},
		{"gaps", [](uint32 id) { return 3 * id + 1; }},
		{"pairs sharing an id", [](uint32 id) { return (id + 1) / 2; }},
		// 81 areas under one id: dense by the areas' count, sparse by the ids', so the hash table takes over.
		{"one id", [](uint32) { return 300u; }},
		{"sparse", [](uint32 id) { return 1000 * id + 7; }},
		{"near the top", [](uint32 id) { return 0xFFFFFFF0u - id; }},
	};
	testsupport::CLogCapture quiet;
	for (const IDCase_t& c : cases)
	{
		const std::string bytes = RemappedFile(3, c.m_Remap);
		// The meshes call their registry until they are gone, and leave it to its owner.
		auto pSeen = std::make_unique<CLookupRecorder>();
		auto pHashedSeen = std::make_unique<CLookupRecorder>();
		CNavMesh mesh;
		CHashedIDMesh hashed;
		mesh.SetAreaRegistry(pSeen.get());
		hashed.SetAreaRegistry(pHashedSeen.get());
		ASSERT_EQ(mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK) << c.m_pszName;
		ASSERT_EQ(hashed.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK) << c.m_pszName;
		EXPECT_EQ(pSeen->m_Seen, pHashedSeen->m_Seen) << c.m_pszName;
		EXPECT_EQ(Lookups(mesh, c.m_Remap), Lookups(hashed, c.m_Remap)) << c.m_pszName;
		for (int i = 0; i < mesh.GetAreaCount(); ++i)
			EXPECT_EQ(mesh.GetArea(i)->GetOutgoing(1).Count(), hashed.GetArea(i)->GetOutgoing(1).Count());

		// Edits after the load: an area added, areas destroyed (the areas at ladders are kept).
		for (CNavMesh* p : {static_cast<CNavMesh*>(&mesh), static_cast<CNavMesh*>(&hashed)})
		{
			for (const int index : {40, 10, 70})
			{
				CNavArea* pArea = p->GetArea(index);
				bool bAtLadder = false;
				for (int l = 0; l < p->GetLadderCount(); ++l)
					for (int slot = 0; slot < CNavLadder::SLOT_COUNT; ++slot)
						bAtLadder |= GetLadderArea(*p->GetLadder(l), slot) == pArea;
				if (!bAtLadder)
					p->DestroyArea(pArea);
			}
			CNavArea* pAdded = p->CreateArea(-1, nullptr);
			pAdded->SetID(c.m_Remap(5));
			p->AddArea(pAdded, false);
		}
		EXPECT_EQ(Lookups(mesh, c.m_Remap), Lookups(hashed, c.m_Remap)) << c.m_pszName << " after edits";
		EXPECT_EQ(pSeen->m_Seen, pHashedSeen->m_Seen) << c.m_pszName;
	}
}

// A load that fails after its areas keeps them, unresolved, with their lookup; the next load starts afresh.
TEST(NavAreaIDs, AFailedLoadAndTheNextOneKeepTheLookupsOfTheHashTable)
{
	testsupport::CLogCapture quiet;
	navtest::FileDesc_t desc = navtest::MakeTwoSquareFile(36);
	desc.m_KV3[2] = std::string("{ name = \0", 10); // the last block breaks off
	const std::string broken = navtest::WriteNavFile(desc);
	const std::string good = navtest::WriteNavFile(navtest::MakeGridFile(40, 3));
	CNavMesh mesh;
	CHashedIDMesh hashed;
	const auto same = [](uint32 id) { return id; };
	for (const std::string* bytes : {&broken, &good, &broken})
	{
		EXPECT_EQ(mesh.LoadNavMesh(bytes->data(), uint32(bytes->size())),
			hashed.LoadNavMesh(bytes->data(), uint32(bytes->size())));
		EXPECT_EQ(Lookups(mesh, same), Lookups(hashed, same));
		EXPECT_EQ(mesh.GetAreaCount(), hashed.GetAreaCount());
	}
}
} // namespace
