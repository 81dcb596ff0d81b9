// 100,000 nodes (entity I/O nodes) made through their class descriptor and added under a world (ids, names, registries) with
// their bounds brought up to date, beside the floor: 100,000 data-model elements with the node's five element
// attributes, named and listed under one parent. Goal: within 3x.
// Then a save: the save hooks plus a binary write of that tree, beside the binary write of an equal tree of plain
// elements without hooks: every element the save writes, copied with every attribute it writes as the hooks leave it
// (the tool attributes stored as element attributes), so both sides write the same content. Goal: within 2x.
// The same save once more with connections on every node, beside its own floor.
// A second floor for each save does by plain data-model calls the steps the hooks must take for the file: the plain
// tree as it stands before the hooks gains what they add (the tool attributes as element attributes, the plug list
// and connection elements), is written, and loses it again.
// For instruction counts of the timed writes alone (both sides), run under callgrind with
// --toggle-collect='*TimedBinaryWrite*' and BENCH_NODES=<n> --benchmark_min_time=0.000001 (one iteration).
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/logging.h>
#include <plinth0/uniformrandomstream.h>
#include <plinth0/utlbuffer.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int kNodeCount = 100000;
// BENCH_NODES=<n> replaces every case's node count (and the 100,000 of the fixed save) with n.
int CountOverride()
{
	static const int s_nCount = std::getenv("BENCH_NODES") ? std::atoi(std::getenv("BENCH_NODES")) : 0;
	return s_nCount;
}

int NodeCount(const benchmark::State& state)
{
	return CountOverride() > 0 ? CountOverride() : static_cast<int>(state.range(0));
}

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

// connections: the connections each node fires (to the next nodes by name), each saved as an element of its own.
CMapWorld* BuildNodeTree(int count, int connections = 0)
{
	CMapWorld* world =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(world, nullptr);
	const CMapClassInfo& info = CMapEntityIONode::GetClassInfo();
	char name[32];
	for (int i = 0; i < count; ++i)
	{
		CMapNode* node = info.CreateNode(DMFILEID_INVALID, __FILE__, __LINE__);
		std::snprintf(name, sizeof(name), "node%d", i);
		node->SetElementName(name);
		auto* io = static_cast<CMapEntityIONode*>(node);
		for (int c = 0; c < connections; ++c)
		{
			CMapEntityConnection connection;
			connection.SetOutputName(c % 2 ? "OnUser1" : "OnTrigger");
			std::snprintf(name, sizeof(name), "node%d", (i + c + 1) % count);
			connection.SetTargetName(name);
			connection.SetInputName(c % 2 ? "FireUser1" : "Enable");
			connection.m_flDelay = 0.25f * float(c);
			connection.m_nTimesToFire = c % 2 ? 1 : -1;
			io->AddConnection(connection);
		}
		world->AddChild(node);
	}
	world->UpdateBounds(0);
	return world;
}

CDmElement* BuildElementTree(int count)
{
	CDmElement* root = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "world"));
	CDmArrayRef<DmElementHandle_t> children(root, "children", true);
	char name[32];
	for (int i = 0; i < count; ++i)
	{
		std::snprintf(name, sizeof(name), "node%d", i);
		CDmElement* element = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", name));
		element->SetValue<int>("nodeID", i + 2);
		element->SetValue<uint64>("referenceID", 0x10000ull + static_cast<uint64>(i));
		element->CreateAttribute("children", AT_ELEMENT_ARRAY);
		element->CreateAttribute("variableTargetKeys", AT_STRING_ARRAY);
		element->CreateAttribute("variableNames", AT_STRING_ARRAY);
		children.AddToTail(element->GetHandle());
	}
	return root;
}

// A plain element per element the writer reaches from root, each with the attributes the writer writes (same names,
// types and values; references point at the copies). The copy of root is returned.
CDmElement* CopyAsPlainElements(CDmElement* root)
{
	constexpr uint32 kUnsaved = FATTRIB_DONTSAVE | FATTRIB_NOT_YET_CHANGED;
	std::vector<CDmElement*> originals{root};
	std::unordered_map<DmElementHandle_t, DmElementHandle_t> copyOf;
	copyOf.emplace(root->GetHandle(), DMELEMENT_HANDLE_INVALID);
	for (size_t i = 0; i < originals.size(); ++i)
	{
		originals[i]->ForEachReference(TD_ALL, [&](CDmAttribute* attribute, int, DmElementHandle_t h) {
			CDmElement* child = g_pDataModel->GetElement(h);
			if (child && !attribute->IsFlagSet(kUnsaved) && copyOf.emplace(h, DMELEMENT_HANDLE_INVALID).second)
				originals.push_back(child);
		});
	}
	for (CDmElement* original : originals)
		copyOf[original->GetHandle()] = g_pDataModel->CreateElement("DmElement", original->GetName());
	for (CDmElement* original : originals)
	{
		CDmElement* copy = g_pDataModel->GetElement(copyOf[original->GetHandle()]);
		for (CDmAttribute* from = original->FirstAttribute(); from; from = from->NextAttribute())
		{
			if (from->IsFlagSet(kUnsaved) || copy->HasAttribute(from->GetName()))
				continue;
			CDmAttribute* to = copy->CreateAttribute(from->GetName(), from->GetType());
			if (from->GetType() == AT_ELEMENT)
			{
				const auto it = copyOf.find(from->GetValue<DmElementHandle_t>());
				to->SetValue<DmElementHandle_t>(it == copyOf.end() ? DMELEMENT_HANDLE_INVALID : it->second);
			}
			else if (from->GetType() == AT_ELEMENT_ARRAY)
			{
				CDmArrayAttributeOp<DmElementHandle_t> array(to);
				for (DmElementHandle_t h : from->ArrayStorage<DmElementHandle_t>())
				{
					const auto it = copyOf.find(h);
					array.InsertBefore(array.Count(), it == copyOf.end() ? DMELEMENT_HANDLE_INVALID : it->second);
				}
			}
			else
				to->SetValueFromAttribute(from);
			to->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
		}
	}
	return g_pDataModel->GetElement(copyOf[root->GetHandle()]);
}

// The tree the floor writes: the node tree as the save hooks leave it, copied as plain elements.
CDmElement* BuildEqualElementTree(int count, int connections)
{
	CMapWorld* world = BuildNodeTree(count, connections);
	world->PreSaveToFile();
	CDmElement* root = CopyAsPlainElements(world);
	world->PostSaveToFile();
	world->DestroyElementTree(TD_ALL);
	return root;
}

void BM_NodesUnderAWorld(benchmark::State& state)
{
	SetUpModel();
	const int count = NodeCount(state);
	{
		CMapWorld* world = BuildNodeTree(count);
		bool ok = world && world->GetChildCount() == count;
		// Every node is filed under its id, its reference id and its name, each its own.
		for (int i = 0; ok && i < count; ++i)
		{
			CMapNode* node = world->GetChild(i);
			ok = node && node->GetNodeID() > 1 && node->GetReferenceID() != 0 &&
				world->FindNodeByNodeID(node->GetNodeID()) == node &&
				world->FindNodeByReferenceID(node->GetReferenceID()) == node &&
				world->FindNodeByName(node->GetName()) == node;
		}
		if (world)
			world->DestroyElementTree(TD_ALL);
		if (!ok)
			return state.SkipWithError("the world does not hold and file every node");
	}
	for (auto _ : state)
	{
		CMapWorld* world = BuildNodeTree(count);
		benchmark::DoNotOptimize(world);
		state.PauseTiming();
		world->DestroyElementTree(TD_ALL);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}

void BM_Floor_ElementsWithFiveAttributes(benchmark::State& state)
{
	SetUpModel();
	const int count = NodeCount(state);
	for (auto _ : state)
	{
		CDmElement* root = BuildElementTree(count);
		benchmark::DoNotOptimize(root);
		state.PauseTiming();
		root->DestroyElementTree(TD_ALL);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}

// With BENCH_MAPNODES_SAVE_TO=<path>, the save of a tree built with fixed reference ids and seeds is written to
// <path>.saved, and the tree as the save leaves it to <path>.after, both with sequential element ids: two builds of
// the save hooks can then be compared byte for byte. BENCH_CONNECTIONS=<n> gives each node of it n connections.
void WriteFixedSaveIfAsked()
{
	const char* path = std::getenv("BENCH_MAPNODES_SAVE_TO");
	if (!path || !*path)
		return;
	uint64 nextReferenceId = 0x5EED0000ull;
	CMapNode::SetReferenceIDSource([](void* next) { return ++*static_cast<uint64*>(next); }, &nextReferenceId);
	RandomSeed(1234);
	const char* connections = std::getenv("BENCH_CONNECTIONS");
	CMapWorld* world =
		BuildNodeTree(CountOverride() > 0 ? CountOverride() : kNodeCount, connections ? std::atoi(connections) : 0);
	CMapNode::SetReferenceIDSource(nullptr, nullptr);
	CUtlBuffer saved, after;
	world->PreSaveToFile();
	const bool okSaved = g_pDmxFileIO->Serialize(saved, "binary_seqids", "dmx", world->GetHandle());
	world->PostSaveToFile();
	const bool okAfter = g_pDmxFileIO->Serialize(after, "binary_seqids", "dmx", world->GetHandle());
	world->DestroyElementTree(TD_ALL);
	const auto write = [](const std::string& name, const CUtlBuffer& buf, bool ok) {
		FILE* file = ok ? std::fopen(name.c_str(), "wb") : nullptr;
		const size_t size = static_cast<size_t>(buf.TellMaxPut());
		if (!file || std::fwrite(buf.Base(), 1, size, file) != size)
			std::fprintf(stderr, "could not write %s\n", name.c_str());
		if (file)
			std::fclose(file);
	};
	write(std::string(path) + ".saved", saved, okSaved);
	write(std::string(path) + ".after", after, okAfter);
}

// The write each timed loop makes, kept out of line so that a profiler can count it apart from the checks' writes.
[[gnu::noinline]] bool TimedBinaryWrite(CUtlBuffer& buf, CDmElement* root)
{
	return g_pDmxFileIO->Serialize(buf, "binary", "dmx", root->GetHandle());
}

std::string SequentialIdWrite(CDmElement* root)
{
	CUtlBuffer buf;
	if (!g_pDmxFileIO->Serialize(buf, "binary_seqids", "dmx", root->GetHandle()))
		return std::string();
	return std::string(static_cast<const char*>(buf.Base()), static_cast<size_t>(buf.TellMaxPut()));
}

std::string SaveThroughHooks(CMapWorld* world)
{
	CUtlBuffer saved;
	world->PreSaveToFile();
	const bool ok = g_pDmxFileIO->Serialize(saved, "binary_seqids", "dmx", world->GetHandle());
	world->PostSaveToFile();
	return ok ? std::string(static_cast<const char*>(saved.Base()), static_cast<size_t>(saved.TellMaxPut()))
			  : std::string();
}

// What a save must give, checked before timing: the file read back holds every node under the world, each with its
// (empty) plug list; no element made for the file outlives the save; and a save changes nothing a later save would see: the first save of a new tree marks its empty
// connection lists as written, and from then on every save writes the same file and leaves the tree, to the byte of
// its own write, as it found it.
const char* CheckSave(CMapWorld* world, int count)
{
	// The elements a save makes for the file (plug lists, connection elements, records of tool attributes) are gone
	// after it.
	const int liveBefore = g_pDataModel->GetLiveElementCount();
	const std::string first = SaveThroughHooks(world);
	if (g_pDataModel->GetLiveElementCount() != liveBefore)
		return "the save leaves elements behind";
	const std::string afterFirst = SequentialIdWrite(world);
	const std::string second = SaveThroughHooks(world);
	if (first.empty() || afterFirst.empty() || second.empty())
		return "the save failed";
	if (second != first)
		return "a second save writes another file";
	if (SequentialIdWrite(world) != afterFirst)
		return "the save hooks do not leave the tree as they found it";
	CUtlBuffer saved(first.data(), static_cast<int>(first.size()), CUtlBuffer::READ_ONLY);
	DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
	if (!g_pDmxFileIO->Unserialize(saved, nullptr, "dmx", nullptr, "bench_mapnodes_check.zmap", CR_FORCE_COPY, &root))
		return "the saved file does not read back";
	CDmElement* loaded = g_pDataModel->GetElement(root);
	const char* problem = nullptr;
	CDmAttribute* children = loaded ? loaded->FindAttribute("children") : nullptr;
	if (!children || children->GetType() != AT_ELEMENT_ARRAY || children->GetArrayCount() != count)
		problem = "the saved world does not hold every node";
	for (int i = 0; !problem && i < count; ++i)
	{
		CDmElement* node = g_pDataModel->GetElement(children->ArrayStorage<DmElementHandle_t>()[i]);
		CDmAttribute* plugs = node ? node->FindAttribute("relayPlugData") : nullptr;
		CDmElement* plugList = plugs && plugs->GetType() == AT_ELEMENT ? plugs->GetValueElement() : nullptr;
		if (!plugList || std::strcmp(plugList->GetTypeString(), "DmePlugList") != 0)
			problem = "a saved node has no plug list";
	}
	// The loaded tree goes the way a document's does: the load hooks first, which take the plug lists back.
	if (CMapWorld* loadedWorld = g_pDataModel->GetElement<CMapWorld>(root))
	{
		loadedWorld->PostLoadFromFile();
		loadedWorld->DestroyElementTree(TD_ALL);
	}
	else if (loaded)
		loaded->DestroyElementTree(TD_ALL);
	return problem;
}

// The timed loop of a save: before, the binary write of root, after; each phase's milliseconds a round go to the
// counters under the three names, with the bytes written.
template <typename Before_t, typename After_t>
void TimeSavePhases(benchmark::State& state, CDmElement* root, Before_t before, After_t after,
	const char* const (&names)[3])
{
	using Clock_t = std::chrono::steady_clock;
	double phases[3] = {};
	size_t bytes = 0;
	for (auto _ : state)
	{
		const Clock_t::time_point t0 = Clock_t::now();
		CUtlBuffer buf;
		before();
		const Clock_t::time_point t1 = Clock_t::now();
		const bool ok = TimedBinaryWrite(buf, root);
		const Clock_t::time_point t2 = Clock_t::now();
		after();
		const Clock_t::time_point t3 = Clock_t::now();
		phases[0] += std::chrono::duration<double, std::milli>(t1 - t0).count();
		phases[1] += std::chrono::duration<double, std::milli>(t2 - t1).count();
		phases[2] += std::chrono::duration<double, std::milli>(t3 - t2).count();
		bytes = static_cast<size_t>(buf.TellMaxPut());
		if (!ok || bytes == 0)
		{
			state.SkipWithError("the save failed");
			break;
		}
	}
	state.counters["bytes"] = static_cast<double>(bytes);
	for (int i = 0; i < 3; ++i)
		state.counters[names[i]] = phases[i] / double(state.iterations());
}

void SaveHooksAndBinaryWrite(benchmark::State& state, int connections)
{
	SetUpModel();
	const int count = NodeCount(state);
	CMapWorld* world = BuildNodeTree(count, connections);
	if (const char* problem = CheckSave(world, count))
	{
		world->DestroyElementTree(TD_ALL);
		return state.SkipWithError(problem);
	}
	// Milliseconds spent in each phase, for finding where the time goes.
	TimeSavePhases(
		state, world, [world] { world->PreSaveToFile(); }, [world] { world->PostSaveToFile(); },
		{"preSave", "write", "postSave"});
	world->DestroyElementTree(TD_ALL);
}

void BM_SaveHooksAndBinaryWrite(benchmark::State& state)
{
	SetUpModel();
	WriteFixedSaveIfAsked();
	SaveHooksAndBinaryWrite(state, 0);
}

size_t SavedBytesThroughHooks(int count, int connections)
{
	CMapWorld* world = BuildNodeTree(count, connections);
	CUtlBuffer buf;
	world->PreSaveToFile();
	const bool ok = g_pDmxFileIO->Serialize(buf, "binary", "dmx", world->GetHandle());
	world->PostSaveToFile();
	world->DestroyElementTree(TD_ALL);
	return ok ? static_cast<size_t>(buf.TellMaxPut()) : 0;
}

void FloorBinaryWriteWithoutHooks(benchmark::State& state, int connections)
{
	SetUpModel();
	const int count = NodeCount(state);
	CDmElement* root = BuildEqualElementTree(count, connections);
	// The two sides write the same elements and attributes; only the element type names differ ("DmElement" against
	// the node classes), a few bytes of the string table.
	{
		CUtlBuffer buf;
		const size_t ours = SavedBytesThroughHooks(count, connections);
		const bool ok = g_pDmxFileIO->Serialize(buf, "binary", "dmx", root->GetHandle());
		const double floor = double(buf.TellMaxPut());
		if (!ok || ours == 0 || floor < 0.99 * double(ours) || floor > 1.01 * double(ours))
		{
			root->DestroyElementTree(TD_ALL);
			return state.SkipWithError("the floor's tree does not write what the save writes");
		}
	}
	size_t bytes = 0;
	for (auto _ : state)
	{
		CUtlBuffer buf;
		const bool ok = TimedBinaryWrite(buf, root);
		bytes = static_cast<size_t>(buf.TellMaxPut());
		if (!ok || bytes == 0)
		{
			state.SkipWithError("the write failed");
			break;
		}
	}
	state.counters["bytes"] = static_cast<double>(bytes);
	root->DestroyElementTree(TD_ALL);
}

void BM_Floor_BinaryWriteWithoutHooks(benchmark::State& state)
{
	FloorBinaryWriteWithoutHooks(state, 0);
}

// The same save where every node fires kConnections connections: the hooks make and destroy an element for each.
constexpr int kConnections = 2;

void BM_SaveHooksWithConnections(benchmark::State& state)
{
	SaveHooksAndBinaryWrite(state, kConnections);
}

void BM_Floor_BinaryWriteWithConnections(benchmark::State& state)
{
	FloorBinaryWriteWithoutHooks(state, kConnections);
}

// The steps the save hooks must take for the file, done by plain data-model calls on plain elements: each node's
// copy as it stands before the hooks gets what the hooks add for the file (the tool attributes stored as element
// attributes, the plug list and connection elements with their fields), the tree is written, and those are removed
// again. What the hooks cost beyond this floor is their own look-ups and bookkeeping.
struct SaveStepsTree_t
{
	CDmElement* m_pBefore = nullptr; // the plain copy of the tree before the hooks, which the loop adds to
	CDmElement* m_pAfter = nullptr;  // the plain copy as the hooks leave it: the additions' templates
	// Per element of m_pBefore that gains something: the element and the attributes of its counterpart to add.
	std::vector<std::pair<CDmElement*, std::vector<const CDmAttribute*>>> m_Additions;
};

// The element an element attribute refers to, or the index-th of an element array.
CDmElement* ReferencedElement(const CDmAttribute* attribute, int index)
{
	if (attribute->GetType() == AT_ELEMENT)
		return index == 0 ? attribute->GetValueElement() : nullptr;
	if (attribute->GetType() != AT_ELEMENT_ARRAY || index >= attribute->GetArrayCount())
		return nullptr;
	return g_pDataModel->GetElement(attribute->ArrayStorage<DmElementHandle_t>()[index]);
}

// An element the hooks add holds plain fields only, which the floor copies whole.
bool HoldsPlainFieldsOnly(const CDmAttribute* attribute)
{
	const int count = attribute->GetType() == AT_ELEMENT ? 1 : attribute->GetArrayCount();
	for (int i = 0; i < count; ++i)
	{
		const CDmElement* element = ReferencedElement(attribute, i);
		for (const CDmAttribute* field = element ? element->FirstAttribute() : nullptr; field;
			 field = field->NextAttribute())
		{
			if (ReferencedElement(field, 0))
				return false;
		}
	}
	return true;
}

const char* BuildSaveStepsTree(int count, int connections, SaveStepsTree_t& tree)
{
	CMapWorld* world = BuildNodeTree(count, connections);
	tree.m_pBefore = CopyAsPlainElements(world);
	world->PreSaveToFile();
	tree.m_pAfter = CopyAsPlainElements(world);
	world->PostSaveToFile();
	world->DestroyElementTree(TD_ALL);
	// The two copies are walked side by side from the root through the references both hold.
	std::vector<std::pair<CDmElement*, CDmElement*>> pairs{{tree.m_pBefore, tree.m_pAfter}};
	for (size_t p = 0; p < pairs.size(); ++p)
	{
		auto [before, after] = pairs[p];
		std::vector<const CDmAttribute*> added;
		for (const CDmAttribute* attribute = after->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
		{
			const CDmAttribute* kept = before->FindAttribute(attribute->GetName());
			if (!kept)
			{
				if (!HoldsPlainFieldsOnly(attribute))
					return "an element the hooks add refers to further elements";
				added.push_back(attribute);
				continue;
			}
			for (int i = 0; ReferencedElement(attribute, i); ++i)
			{
				CDmElement* from = ReferencedElement(kept, i);
				if (!from)
					return "the hooks add to a list the floor cannot follow";
				pairs.emplace_back(from, ReferencedElement(attribute, i));
			}
		}
		if (!added.empty())
			tree.m_Additions.emplace_back(before, std::move(added));
	}
	return pairs.size() < size_t(count) + 1 || tree.m_Additions.empty() ? "the copies of the tree do not hold every node"
																			: nullptr;
}

DmElementHandle_t CopyPlainFields(const CDmElement* from)
{
	const DmElementHandle_t handle = g_pDataModel->CreateElement("DmElement", from->GetName());
	CDmElement* to = g_pDataModel->GetElement(handle);
	for (const CDmAttribute* field = from->FirstAttribute(); field; field = field->NextAttribute())
	{
		if (to->HasAttribute(field->GetName()))
			continue;
		CDmAttribute* attribute = to->CreateAttribute(field->GetName(), field->GetType());
		attribute->SetValueFromAttribute(field);
		attribute->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
	}
	return handle;
}

void AddSaveSteps(const SaveStepsTree_t& tree)
{
	for (const auto& [element, added] : tree.m_Additions)
	{
		for (const CDmAttribute* from : added)
		{
			CDmAttribute* to = element->CreateAttribute(from->GetName(), from->GetType());
			if (from->GetType() == AT_ELEMENT)
			{
				const CDmElement* source = from->GetValueElement();
				to->SetValue<DmElementHandle_t>(source ? CopyPlainFields(source) : DMELEMENT_HANDLE_INVALID);
			}
			else if (from->GetType() == AT_ELEMENT_ARRAY)
			{
				CDmArrayAttributeOp<DmElementHandle_t> array(to);
				for (DmElementHandle_t h : from->ArrayStorage<DmElementHandle_t>())
				{
					const CDmElement* source = g_pDataModel->GetElement(h);
					array.InsertBefore(array.Count(), source ? CopyPlainFields(source) : DMELEMENT_HANDLE_INVALID);
				}
			}
			else
				to->SetValueFromAttribute(from);
			// Written as the hooks write it, not as an attribute nothing has set yet.
			to->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
		}
	}
}

void RemoveSaveSteps(const SaveStepsTree_t& tree)
{
	for (const auto& [element, added] : tree.m_Additions)
	{
		for (const CDmAttribute* from : added)
		{
			CDmAttribute* attribute = element->FindAttribute(from->GetName());
			if (!attribute)
				continue;
			if (attribute->GetType() == AT_ELEMENT)
			{
				const DmElementHandle_t h = attribute->GetValue<DmElementHandle_t>();
				attribute->SetValue<DmElementHandle_t>(DMELEMENT_HANDLE_INVALID);
				if (h != DMELEMENT_HANDLE_INVALID)
					g_pDataModel->DestroyElement(h);
			}
			else if (attribute->GetType() == AT_ELEMENT_ARRAY)
			{
				const CUtlVector<DmElementHandle_t> handles = attribute->ArrayStorage<DmElementHandle_t>();
				CDmArrayAttributeOp<DmElementHandle_t>(attribute).RemoveAll();
				for (DmElementHandle_t h : handles)
					g_pDataModel->DestroyElement(h);
			}
			element->RemoveAttributeByPtr(attribute);
		}
	}
}

void FloorSaveStepsOnPlainElements(benchmark::State& state, int connections)
{
	SetUpModel();
	const int count = NodeCount(state);
	SaveStepsTree_t tree;
	const char* problem = BuildSaveStepsTree(count, connections, tree);
	const auto cleanUp = [&tree] {
		if (tree.m_pBefore)
			tree.m_pBefore->DestroyElementTree(TD_ALL);
		if (tree.m_pAfter)
			tree.m_pAfter->DestroyElementTree(TD_ALL);
	};
	// The tree with the additions writes what the save writes (within the type names), and they go again whole.
	if (!problem)
	{
		const int liveBefore = g_pDataModel->GetLiveElementCount();
		CUtlBuffer buf;
		AddSaveSteps(tree);
		const bool ok = g_pDmxFileIO->Serialize(buf, "binary", "dmx", tree.m_pBefore->GetHandle());
		RemoveSaveSteps(tree);
		// The same bytes as the copy of the tree as the hooks leave it (the other floor's tree), which writes what the
		// save writes but for the type names.
		CUtlBuffer equal;
		const bool okEqual = g_pDmxFileIO->Serialize(equal, "binary", "dmx", tree.m_pAfter->GetHandle());
		const double ours = double(SavedBytesThroughHooks(count, connections));
		const double floor = double(buf.TellMaxPut());
		if (!ok || !okEqual || buf.TellMaxPut() != equal.TellMaxPut() || ours == 0 || floor < 0.99 * ours ||
			floor > 1.01 * ours)
			problem = "the floor's tree does not write what the save writes";
		else if (g_pDataModel->GetLiveElementCount() != liveBefore)
			problem = "the floor leaves elements behind";
	}
	if (problem)
	{
		cleanUp();
		return state.SkipWithError(problem);
	}
	TimeSavePhases(
		state, tree.m_pBefore, [&tree] { AddSaveSteps(tree); }, [&tree] { RemoveSaveSteps(tree); },
		{"add", "write", "remove"});
	cleanUp();
}

void BM_Floor_SaveStepsOnPlainElements(benchmark::State& state)
{
	FloorSaveStepsOnPlainElements(state, 0);
}

void BM_Floor_SaveStepsWithConnections(benchmark::State& state)
{
	FloorSaveStepsOnPlainElements(state, kConnections);
}
} // namespace

// Two sizes a tenfold apart show how each side's cost grows with the node count.
BENCHMARK(BM_NodesUnderAWorld)->Arg(10000)->Arg(kNodeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_ElementsWithFiveAttributes)->Arg(10000)->Arg(kNodeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHooksAndBinaryWrite)->Arg(10000)->Arg(kNodeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_BinaryWriteWithoutHooks)->Arg(10000)->Arg(kNodeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_SaveStepsOnPlainElements)->Arg(10000)->Arg(kNodeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHooksWithConnections)->Arg(10000)->Arg(kNodeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_BinaryWriteWithConnections)->Arg(10000)->Arg(kNodeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_SaveStepsWithConnections)->Arg(10000)->Arg(kNodeCount)->Unit(benchmark::kMillisecond);
