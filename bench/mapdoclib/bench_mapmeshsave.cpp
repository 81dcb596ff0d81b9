// Box-brush mesh nodes (every tenth with a side subdivided at level 3) saved to a binary map file through the node
// save hooks (the mesh written into its "meshData" element, the element removed after the write) and loaded back
// through the load hook (the element read into the mesh and removed, the mesh cleaned and refreshed), beside the
// floor: the data model writing and reading the same "meshData" element trees without any node hook. 500 and 2,000
// nodes: the cost grows with the node count. Goal: within 1.5x at 2,000.
//
// The floor's trees are made before each of its rounds and removed between its write and its read, untimed, as the
// save hooks make theirs before each write and remove them after it: both writes then read trees made moments before
// from the blocks earlier rounds gave back. Trees made once and written again and again would lie in memory in the
// order they were made, which no save writes from, and that alone made the floor's write take two thirds of the time.
// A second floor times those steps too (made, written, removed, read, removed): the part of the hooks' cost that
// comes with the element form itself, whatever the hooks do around it.
//
// Before timing, the save hooks' file is checked: the world loaded from it writes the same bytes again (element ids
// written in order of appearance), so what is timed is a save and load that keep every mesh. BENCH_DUMP=<file>
// writes that file and the whole state of every mesh loaded from it, for byte comparisons between two builds (every
// node carries a reference id drawn at random, so two dumps differ in one eight-byte value per node of the file;
// the rest, the loaded meshes' state included, is the same each run). The timed work of each round runs out of
// line, so an instruction count of exactly the timed work is
// valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*SaveAndLoadOnce*' (or
// --toggle-collect='*FloorWriteOnce*' --toggle-collect='*FloorReadOnce*').
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshstreams.h>
#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>
#include <polymeshelements/dmepolygonmesh.h>

#include "../common/polygonmeshdump.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Clock_t = std::chrono::steady_clock;

void SetUpModel()
{
	static const bool s_bReady = [] {
		LoggingSystem_PushLoggingState(false, true);
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
		return true;
	}();
	(void)s_bReady;
}

// A brush box of 64 units at its place in a grid; every tenth has its top subdivided at level 3.
void FillBrush(CMapMesh* node, int index)
{
	CDravikPolyMesh& mesh = node->GetMesh();
	mesh.EnsureStandardStreams();
	const Vector base(float(index % 50) * 64.0f, float(index / 50) * 64.0f, 0.0f);
	VertexHandle_t vertices[8];
	{
		CPolygonMeshScopedEdit edit(&mesh, "Build", false, false);
		mesh.AddVertices(8, vertices);
		Vector* positions = mesh.GetVertexData().GetStreamValues<Vector>(
			mesh.GetVertexData().GetStreamTable().GetStandardStream(PMSA_POSITION));
		for (int i = 0; i < 8; ++i)
		{
			positions[mesh.GetVertexDataIndex(vertices[i])] =
				base + Vector(i & 1 ? 64.0f : 0.0f, (i >> 1) & 1 ? 64.0f : 0.0f, (i >> 2) & 1 ? 64.0f : 0.0f);
		}
		const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
		for (const int* loop : loops)
		{
			const VertexHandle_t face[4] = {vertices[loop[0]], vertices[loop[1]], vertices[loop[2]], vertices[loop[3]]};
			FaceHandle_t handle;
			mesh.AddFace(face, 4, &handle, nullptr);
		}
	}
	PolygonMeshHandleList_t faces;
	mesh.GetTopology().GetAllFaces(faces);
	mesh.AssignMaterialToFaces(faces.Base(), 4, "materials/dev/wall.zmat");
	mesh.AssignMaterialToFaces(faces.Base() + 4, faces.Count() - 4, "materials/dev/floor.zmat");
	if (index % 10 == 0)
	{
		CPolygonMeshScopedEdit edit(&mesh, "Displace");
		mesh.SetFaceSubdivisionLevel(faces[1], 3);
	}
}

CMapWorld* BuildMeshWorld(int count)
{
	CMapWorld* world =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(world, nullptr);
	char name[32];
	for (int i = 0; i < count; ++i)
	{
		std::snprintf(name, sizeof(name), "brush%d", i);
		CMapMesh* node = g_pDataModel->GetElement<CMapMesh>(g_pDataModel->CreateElement("CMapMesh", name));
		FillBrush(node, i);
		world->AddChild(node);
	}
	return world;
}

// The floor's input: one "meshData" tree per brush of the world, made through the same writer, under a plain root.
CDmElement* BuildMeshDataTrees(CMapWorld* world)
{
	CDmElement* root = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "meshes"));
	CDmArrayRef<DmElementHandle_t> list(root, "meshes", true);
	CUtlVector<CMapNode*> nodes;
	world->CollectDescendants(&nodes, "CMapMesh", 0, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* node : nodes)
	{
		CDmePolygonMesh* element = g_pDataModel->GetElement<CDmePolygonMesh>(
			g_pDataModel->CreateElement(CDmePolygonMesh::GetStaticTypeSymbol(), "meshData"));
		element->CopyFromPolygonMesh(&static_cast<CMapMesh*>(node)->GetMesh());
		list.AddToTail(element->GetHandle());
	}
	return root;
}

// The floor's trees go as the save hooks remove theirs: one tree after another, in node order, each from its leaves
// up; then the list that held them.
void DestroyMeshDataTrees(CDmElement* root)
{
	const CDmAttribute* pList = root->FindAttribute("meshes");
	const CUtlVector<DmElementHandle_t> meshes =
		pList ? pList->ArrayStorage<DmElementHandle_t>() : CUtlVector<DmElementHandle_t>();
	CUtlVector<DmElementHandle_t> tree;
	for (const DmElementHandle_t hMesh : meshes)
	{
		tree.RemoveAll();
		tree.AddToTail(hMesh);
		for (int i = 0; i < tree.Count(); ++i)
		{
			const CDmElement* pElement = g_pDataModel->GetElement(tree[i]);
			for (const CDmAttribute* pAttr = pElement ? pElement->FirstAttribute() : nullptr; pAttr;
				 pAttr = pAttr->NextAttribute())
			{
				if (pAttr->GetType() == AT_ELEMENT && pAttr->GetValue<DmElementHandle_t>() != DMELEMENT_HANDLE_INVALID)
					tree.AddToTail(pAttr->GetValue<DmElementHandle_t>());
				else if (pAttr->GetType() == AT_ELEMENT_ARRAY)
				{
					for (const DmElementHandle_t h : pAttr->ArrayStorage<DmElementHandle_t>())
						tree.AddToTail(h);
				}
			}
		}
		for (int i = tree.Count() - 1; i >= 0; --i)
			g_pDataModel->DestroyElement(tree[i]);
	}
	g_pDataModel->DestroyElement(root->GetHandle());
}

std::string SaveWithOrderedIds(CMapWorld* world)
{
	CUtlBuffer buf;
	world->PreSaveToFile();
	g_pDmxFileIO->Serialize(buf, "binary_seqids", "dmx", world->GetHandle());
	world->PostSaveToFile();
	return std::string(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellMaxPut()));
}

// The stream descriptors and subdivision patches of a data set, beside the values the shared dump writes.
void DumpTable(FILE* f, const PolygonMeshStreamTable_t& table)
{
	for (int i = 0; i < POLYGONMESH_STREAM_ENTRIES; ++i)
	{
		const PolygonMeshStreamInfo_t& info = table.m_Info[i];
		if (!info.m_bInUse)
			continue;
		const int32 fields[8] = {i, info.m_nSubdivisionBindingKind, info.m_nBindingTargetDataType,
			info.m_nBindingTargetSlot, info.m_nVertexBufferLocation, info.m_nDataStateFlags, info.m_nSemanticIndex,
			info.m_nInterleavedOffset};
		std::fwrite(fields, sizeof(fields), 1, f);
		std::fwrite(info.m_DefaultValue, sizeof(info.m_DefaultValue), 1, f);
		std::fputs(table.m_Names[i].Get(), f);
		std::fputc(0, f);
	}
	std::fwrite(table.m_StandardIds, sizeof(table.m_StandardIds), 1, f);
}

void DumpDescriptors(FILE* f, const CPolygonMeshComponentData& data)
{
	DumpTable(f, data.GetStreamTable());
	std::fwrite(data.m_nChangeCounters, sizeof(data.m_nChangeCounters), 1, f);
	if (!data.IsFaceVertexData())
		return;
	DumpTable(f, data.m_SubdivisionTable);
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		const CPolygonMeshDataPoolSet* pPools = data.GetPoolSet(nType);
		if (!pPools)
			continue;
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			if (!pPools->m_bUsed[nSlot])
				continue;
			for (const void* pBlock : pPools->m_Blocks[nSlot])
			{
				const int nLevel = pBlock ? CPolygonMeshDataPoolSet::GetBlockLevel(pBlock) : 0;
				std::fwrite(&nLevel, sizeof(nLevel), 1, f);
				if (pBlock)
					std::fwrite(pBlock, size_t(pPools->GetValueSize()), size_t(GetSubdivisionBlockValueCount(nLevel)), f);
			}
		}
	}
}

// BENCH_DUMP=<file>: the file the save hooks write and the whole state of every mesh loaded back from it, for byte
// comparisons between two builds.
void DumpSavedAndLoaded(const std::string& saved, CMapWorld* loaded)
{
	const char* pszDump = std::getenv("BENCH_DUMP");
	FILE* f = pszDump ? std::fopen(pszDump, "wb") : nullptr;
	if (!f)
		return;
	std::fwrite(saved.data(), 1, saved.size(), f);
	CUtlVector<CMapNode*> nodes;
	loaded->CollectDescendants(&nodes, "CMapMesh", 0, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* node : nodes)
	{
		const CDravikPolyMesh& mesh = static_cast<CMapMesh*>(node)->GetMesh();
		benchmeshdump::DumpMesh(f, mesh);
		DumpDescriptors(f, mesh.GetVertexData());
		DumpDescriptors(f, mesh.GetFaceVertexData());
		DumpDescriptors(f, mesh.GetEdgeData());
		DumpDescriptors(f, mesh.GetFaceData());
	}
	std::fclose(f);
}

// True when the world, saved and loaded back through the hooks, writes the same file again.
bool LoadedWorldWritesTheSameFile(CMapWorld* world)
{
	const std::string saved = SaveWithOrderedIds(world);
	CUtlBuffer in(saved.data(), static_cast<int>(saved.size()), CUtlBuffer::READ_ONLY);
	DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
	g_pDmxFileIO->Unserialize(in, nullptr, "dmx", nullptr, "bench.zmap", CR_FORCE_COPY, &root, 0);
	CMapWorld* loaded = g_pDataModel->GetElement<CMapWorld>(root);
	if (!loaded)
		return false;
	loaded->PostLoadFromFile();
	DumpSavedAndLoaded(saved, loaded);
	const bool same = SaveWithOrderedIds(loaded) == saved;
	loaded->DestroyElementTree(TD_ALL);
	return same;
}

// One timed round of each case, kept out of line so that an instruction profiler can count exactly the timed work
// (callgrind --toggle-collect on these two names); the phases add up the seconds of each step.
[[gnu::noinline]] CMapWorld* SaveAndLoadOnce(CMapWorld* world, double (&phases)[5], size_t* pBytes)
{
	Clock_t::time_point t0 = Clock_t::now();
	CUtlBuffer buf;
	world->PreSaveToFile();
	Clock_t::time_point t1 = Clock_t::now();
	g_pDmxFileIO->Serialize(buf, "binary", "dmx", world->GetHandle());
	Clock_t::time_point t2 = Clock_t::now();
	world->PostSaveToFile();
	*pBytes = static_cast<size_t>(buf.TellMaxPut());
	Clock_t::time_point t3 = Clock_t::now();

	DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
	g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, "bench.zmap", CR_FORCE_COPY, &root, 0);
	CMapWorld* loaded = g_pDataModel->GetElement<CMapWorld>(root);
	Clock_t::time_point t4 = Clock_t::now();
	loaded->PostLoadFromFile();
	Clock_t::time_point t5 = Clock_t::now();
	const Clock_t::time_point marks[6] = {t0, t1, t2, t3, t4, t5};
	for (int i = 0; i < 5; ++i)
		phases[i] += std::chrono::duration<double>(marks[i + 1] - marks[i]).count();
	return loaded;
}

[[gnu::noinline]] void FloorWriteOnce(CDmElement* trees, CUtlBuffer& buf, double& seconds)
{
	Clock_t::time_point t0 = Clock_t::now();
	g_pDmxFileIO->Serialize(buf, "binary", "dmx", trees->GetHandle());
	seconds += std::chrono::duration<double>(Clock_t::now() - t0).count();
}

[[gnu::noinline]] CDmElement* FloorReadOnce(CUtlBuffer& buf, double& seconds)
{
	Clock_t::time_point t0 = Clock_t::now();
	DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
	g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, "bench.dmx", CR_FORCE_COPY, &root, 0);
	CDmElement* loaded = g_pDataModel->GetElement(root);
	seconds += std::chrono::duration<double>(Clock_t::now() - t0).count();
	return loaded;
}

void BM_MeshNodesSaveAndLoad(benchmark::State& state)
{
	SetUpModel();
	const int meshCount = static_cast<int>(state.range(0));
	CMapWorld* world = BuildMeshWorld(meshCount);
	if (!LoadedWorldWritesTheSameFile(world))
	{
		state.SkipWithError("the loaded world writes another file");
		world->DestroyElementTree(TD_ALL);
		return;
	}
	size_t bytes = 0;
	// Seconds spent in each phase, for finding where the time goes.
	double phases[5] = {};
	for (auto _ : state)
	{
		CMapWorld* loaded = SaveAndLoadOnce(world, phases, &bytes);
		benchmark::DoNotOptimize(loaded);
		state.PauseTiming();
		loaded->DestroyElementTree(TD_ALL);
		state.ResumeTiming();
	}
	state.counters["bytes"] = static_cast<double>(bytes);
	const char* const names[5] = {"preSave", "write", "postSave", "read", "postLoad"};
	for (int i = 0; i < 5; ++i)
		state.counters[names[i]] = benchmark::Counter(phases[i] * 1000.0 / double(state.iterations()));
	state.SetItemsProcessed(state.iterations() * meshCount);
	world->DestroyElementTree(TD_ALL);
}

void BM_Floor_MeshDataTreesWriteAndRead(benchmark::State& state)
{
	SetUpModel();
	const int meshCount = static_cast<int>(state.range(0));
	CMapWorld* world = BuildMeshWorld(meshCount);
	size_t bytes = 0;
	double phases[2] = {};
	for (auto _ : state)
	{
		state.PauseTiming();
		CDmElement* trees = BuildMeshDataTrees(world);
		state.ResumeTiming();
		CUtlBuffer buf;
		FloorWriteOnce(trees, buf, phases[0]);
		state.PauseTiming();
		bytes = static_cast<size_t>(buf.TellMaxPut());
		DestroyMeshDataTrees(trees);
		state.ResumeTiming();
		CDmElement* loaded = FloorReadOnce(buf, phases[1]);
		benchmark::DoNotOptimize(loaded);
		state.PauseTiming();
		loaded->DestroyElementTree(TD_ALL);
		state.ResumeTiming();
	}
	state.counters["bytes"] = static_cast<double>(bytes);
	state.counters["write"] = benchmark::Counter(phases[0] * 1000.0 / double(state.iterations()));
	state.counters["read"] = benchmark::Counter(phases[1] * 1000.0 / double(state.iterations()));
	state.SetItemsProcessed(state.iterations() * meshCount);
	world->DestroyElementTree(TD_ALL);
}

// The element form's own steps, as the hooks must take them around every write and after every read: the trees
// made from the meshes through the writer, written, removed, read back and removed again; with intoMeshes, each read
// tree is also copied into a mesh made for it (`CopyToPolygonMesh` into a fresh editor mesh, as the load hook copies
// it into the mesh of a node just read). The meshes are made after the whole read rather than one by one within
// it, and given back untimed, as the hooks' loaded world is.
void MeshDataTreeRounds(benchmark::State& state, bool intoMeshes)
{
	SetUpModel();
	const int meshCount = static_cast<int>(state.range(0));
	CMapWorld* world = BuildMeshWorld(meshCount);
	size_t bytes = 0;
	int copied = 0;
	// Seconds of each step: make, write, remove the written trees, read, copy into meshes, remove the read trees.
	double phases[6] = {};
	std::vector<std::unique_ptr<CDravikPolyMesh>> meshes;
	meshes.reserve(static_cast<size_t>(meshCount));
	for (auto _ : state)
	{
		Clock_t::time_point t0 = Clock_t::now();
		CDmElement* trees = BuildMeshDataTrees(world);
		Clock_t::time_point t1 = Clock_t::now();
		CUtlBuffer buf;
		g_pDmxFileIO->Serialize(buf, "binary", "dmx", trees->GetHandle());
		Clock_t::time_point t2 = Clock_t::now();
		DestroyMeshDataTrees(trees);
		Clock_t::time_point t3 = Clock_t::now();
		DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
		g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, "bench.dmx", CR_FORCE_COPY, &root, 0);
		CDmElement* loaded = g_pDataModel->GetElement(root);
		Clock_t::time_point t4 = Clock_t::now();
		const CDmAttribute* pList = intoMeshes && loaded ? loaded->FindAttribute("meshes") : nullptr;
		if (pList && pList->GetType() == AT_ELEMENT_ARRAY)
		{
			for (const DmElementHandle_t hTree : pList->ArrayStorage<DmElementHandle_t>())
			{
				if (const CDmePolygonMesh* tree = g_pDataModel->GetElement<CDmePolygonMesh>(hTree))
				{
					meshes.push_back(std::make_unique<CDravikPolyMesh>());
					tree->CopyToPolygonMesh(meshes.back().get());
				}
			}
		}
		Clock_t::time_point t5 = Clock_t::now();
		if (loaded)
			DestroyMeshDataTrees(loaded);
		Clock_t::time_point t6 = Clock_t::now();
		bytes = static_cast<size_t>(buf.TellMaxPut());
		const Clock_t::time_point marks[7] = {t0, t1, t2, t3, t4, t5, t6};
		for (int i = 0; i < 6; ++i)
			phases[i] += std::chrono::duration<double>(marks[i + 1] - marks[i]).count();
		if (intoMeshes)
		{
			copied = static_cast<int>(meshes.size());
			state.PauseTiming();
			meshes.clear();
			state.ResumeTiming();
		}
	}
	if (intoMeshes && copied != meshCount)
		state.SkipWithError("a read tree was not a mesh");
	state.counters["bytes"] = static_cast<double>(bytes);
	const char* const names[6] = {"make", "write", "removeWritten", "read", "copyToMeshes", "removeRead"};
	for (int i = 0; i < 6; ++i)
	{
		if (intoMeshes || i != 4)
			state.counters[names[i]] = benchmark::Counter(phases[i] * 1000.0 / double(state.iterations()));
	}
	state.SetItemsProcessed(state.iterations() * meshCount);
	world->DestroyElementTree(TD_ALL);
}

// The floor above with the element form's own steps timed too. What the hooks cost beyond this is theirs alone: the
// nodes' tool attributes, the meshes rebuilt from the trees and refreshed, and the nodes themselves in the file.
void BM_Floor_MeshDataTreesMadeAndRemoved(benchmark::State& state)
{
	MeshDataTreeRounds(state, false);
}

// The second floor with one more step that every load must take: each read tree copied into a mesh. What the hooks
// cost beyond this is the nodes alone: their elements in the file, their tool attributes and the clean-up the load
// runs on each mesh.
void BM_Floor_MeshDataTreesReadIntoMeshes(benchmark::State& state)
{
	MeshDataTreeRounds(state, true);
}
} // namespace

BENCHMARK(BM_MeshNodesSaveAndLoad)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_MeshDataTreesWriteAndRead)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_MeshDataTreesMadeAndRemoved)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_MeshDataTreesReadIntoMeshes)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
