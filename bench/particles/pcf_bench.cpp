/*
 * Measures how fast old particle files turn into one output per system, next to a floor that does
 * just the DMX read and the KeyValues3 text writes of the same data. Setup() runs once, builds the
 * input file, converts it ahead of the timing and keeps the parsed outputs, which the floor writes
 * out again. The conversion benchmarks call it before their timed loops and skip with an error
 * when it failed. All of them share the one global data model, so each round ends with
 * UnloadAll(). The remap table benchmark uses neither Setup() nor the data model.
 */
#include "../common/benchtempdir.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <pcf_to_quarn2/pcf_to_quarn2.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <quarn1importlib/nameremaptable.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int SYSTEM_COUNT = 2000;
constexpr int OPERATORS_PER_SYSTEM = 20;

// Operators of every list, with a setting or two each (some through the tables, some dropped, some custom).
struct BenchOperator_t
{
	const char* m_pszList;
	const char* m_pszFunction;
};
// Each system gets one element per row, put in the list the row names: 1 renderer, 9 operators, 7
// initializers, and one emitter, force and constraint each, 20 in all. With 2,000 systems the file
// holds 40,000 of these elements.
const BenchOperator_t s_Operators[] = {
    {"renderers", "render_blobs"},        {"operators", "Movement Basic"},          {"operators", "Alpha Fade In Random"},
    {"operators", "Radius Scale"},        {"operators", "Color Fade"},              {"operators", "Lifespan Decay"},
    {"initializers", "Alpha Random"},     {"initializers", "Radius Random"},        {"initializers", "Lifetime Random"},
    {"initializers", "Color Random"},     {"initializers", "Position Within Sphere Random"},
    {"initializers", "Rotation Random"},  {"emitters", "emit_continuously"},        {"forces", "random force"},
    {"constraints", "Collision via traces"}, {"operators", "Oscillate Scalar"},   {"operators", "Noise Scalar"},
    {"operators", "Movement Lock to Saved Position Along Path"},                    {"operators", "Cull Random"},
    {"initializers", "Scalar Random"}};
// A row added or removed without changing the constant stops the build here.
static_assert(sizeof(s_Operators) / sizeof(s_Operators[0]) == OPERATORS_PER_SYSTEM);

// What Setup() leaves for the benchmarks. m_bOk turns true only in the last step, so every early
// return leaves it false, and the other members may then be empty; check it before using them.
struct BenchSetup_t
{
	std::string m_Root;
	std::string m_OldPath;
	std::string m_ExportRoot;
	std::vector<std::unique_ptr<KeyValues3>> m_Converted; // one converted system per output, for the floor
	bool m_bOk = false;
};

void RemoveTree(const std::string& root)
{
	// The overload that takes an error code reports a file system failure there instead of
	// throwing.
	std::error_code ignored;
	// The root stays empty when no temporary folder could be made.
	if (!root.empty())
		std::filesystem::remove_all(root, ignored);
}

void UnloadAll()
{
	// Going from the last index down keeps the indices still to come valid as removals shorten the
	// list.
	for (int i = g_pDataModel->GetFileCount() - 1; i >= 0; --i)
		g_pDataModel->RemoveFileId(g_pDataModel->GetFileId(i));
}

CDmElement* NewElement(const char* type, const char* name)
{
	return g_pDataModel->GetElement(g_pDataModel->CreateElement(type, name));
}

// Adds the element at the end of the named list, creating the list on first use. The list holds
// handles, so one element can be referred to from several places: in ChainFile() a system is in
// the root's list and is also the child of the system before it.
void Append(CDmElement* owner, const char* list, CDmElement* element)
{
	CDmAttribute* attribute = owner->FindAttribute(list);
	if (!attribute)
		attribute = owner->CreateAttribute(list, AT_ELEMENT_ARRAY);
	CDmArrayAttributeOp<DmElementHandle_t> array(attribute);
	array.InsertBefore(array.Count(), element->GetHandle());
}

BenchSetup_t& Setup()
{
	// A function-local static, so the work is done once, on the first call. A failed set-up is
	// kept too and not tried again: every later caller sees the same false m_bOk.
	static BenchSetup_t s_Setup = [] {
		BenchSetup_t setup;
		LoggingSystem_PushLoggingState(false, true);
		setup.m_Root = MakeBenchTempDir("pcf_bench");
		if (setup.m_Root.empty())
			return setup;
		std::atexit([] { RemoveTree(Setup().m_Root); });
		const char* modules[] = {QUARN_BIN_DIR};
		Plat_SetModuleSearchPaths(modules, 1);
		g_pFullFileSystem =
		    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		if (!g_pFullFileSystem)
			return setup;
		std::filesystem::create_directories(setup.m_Root + "/game/mod/particles");
		setup.m_ExportRoot = setup.m_Root + "/content/mod";
		std::filesystem::create_directories(setup.m_ExportRoot);
		g_pFullFileSystem->AddSearchPath((setup.m_Root + "/game/mod").c_str(), "IMPORT_GAME", PATH_ADD_TO_TAIL);
		// The order matters: this search path needs the loaded file system, and the remap tables
		// on the next line are looked for under its name.
		g_pFullFileSystem->AddSearchPath(setup.m_ExportRoot.c_str(), "EXPORT_CONTENT", PATH_ADD_TO_TAIL);
		LoadNameRemapTables("EXPORT_CONTENT");
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
		// The encodings and format updaters have to be in place before the save below, which asks
		// for "keyvalues2" and "pcf" by name.
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();

		CDmElement* root = NewElement("DmElement", "root");
		for (int s = 0; s < SYSTEM_COUNT; ++s)
		{
			char name[32];
			std::snprintf(name, sizeof(name), "system %d", s);
			CDmElement* system = NewElement("DmeParticleSystemDefinition", name);
			// Cycles through 64 to 70, so neighbouring systems differ: system 9 gets 64 + 2 = 66.
			system->SetValue("max_particles", 64 + s % 7);
			system->SetValue("cull_radius", 12.0f);
			system->SetValue("material", "effects/spark");
			for (const BenchOperator_t& op : s_Operators)
			{
				CDmElement* element = NewElement("DmeParticleOperator", op.m_pszFunction);
				element->SetValue("functionName", op.m_pszFunction);
				// Every operator gets the same settings whether or not its function has a use for
				// them.
				element->SetValue("operator start fadein", 0.5f);
				element->SetValue("fade in time min", 0.25f);
				element->SetValue("exponent", 2.0f);
				element->SetValue("end control point number", 2);
				Append(system, op.m_pszList, element);
			}
			Append(root, "particleSystemDefinitions", system);
		}
		setup.m_OldPath = setup.m_Root + "/game/mod/particles/bench.pcf";
		if (!g_pDmxFileIO->SaveToFile(setup.m_OldPath.c_str(), nullptr, "keyvalues2", "pcf", root))
			return setup;
		// The tree in memory is dropped once saved, so that the conversion works from the file on
		// disk.
		root->DestroyElementTree();
		UnloadAll();

		// One conversion ahead of the timing gives the outputs whose size the floor writes.
		if (!ImportPCFFile(setup.m_OldPath.c_str(), setup.m_ExportRoot.c_str(), nullptr, nullptr, 0,
		                   AddParticleRemapEntry))
			return setup;
		UnloadAll();
		for (const auto& entry : std::filesystem::directory_iterator(setup.m_ExportRoot + "/particles/bench"))
		{
			std::ifstream in(entry.path(), std::ios::binary);
			std::stringstream text;
			text << in.rdbuf();
			auto tree = std::make_unique<KeyValues3>();
			CUtlString error;
			const std::string bytes = text.str();
			// An output that does not parse is left out here without a message; the count after
			// the loop then falls short of SYSTEM_COUNT and the set-up fails.
			if (LoadKV3(tree.get(), &error, bytes.data(), int(bytes.size())))
				setup.m_Converted.push_back(std::move(tree));
		}
		setup.m_bOk = setup.m_Converted.size() == size_t(SYSTEM_COUNT);
		return setup;
	}();
	return s_Setup;
}

// An old file of count systems in one line of descent: system i lists system i + 1 as its child.
std::string ChainFile(int count)
{
	BenchSetup_t& setup = Setup();
	const std::string path = setup.m_Root + "/game/mod/particles/chain" + std::to_string(count) + ".pcf";
	// The benchmark function can be entered several times for one size while the library looks for
	// an iteration count; the file written the first time is reused.
	if (std::filesystem::exists(path))
		return path;
	CDmElement* root = NewElement("DmElement", "root");
	std::vector<CDmElement*> systems;
	for (int s = 0; s < count; ++s)
	{
		const std::string name = "chain system " + std::to_string(s);
		CDmElement* system = NewElement("DmeParticleSystemDefinition", name.c_str());
		system->SetValue("max_particles", 32);
		CDmElement* op = NewElement("DmeParticleOperator", "Movement Basic");
		op->SetValue("functionName", "Movement Basic");
		Append(system, "operators", op);
		systems.push_back(system);
		Append(root, "particleSystemDefinitions", system);
	}
	// Runs in a second pass because an entry needs the handle of the system after it. With count
	// 3, system 0 lists 1, system 1 lists 2, and system 2 ends the line without children.
	for (int s = 0; s + 1 < count; ++s)
	{
		CDmElement* entry = NewElement("DmeParticleChild", systems[size_t(s + 1)]->GetName());
		entry->SetValue("child", systems[size_t(s + 1)]->GetHandle());
		entry->SetValue("delay", 0.5f);
		Append(systems[size_t(s)], "children", entry);
	}
	const bool saved = g_pDmxFileIO->SaveToFile(path.c_str(), nullptr, "keyvalues2", "pcf", root);
	root->DestroyElementTree();
	UnloadAll();
	// An empty string means the save failed.
	return saved ? path : std::string();
}

// A file whose systems are each other's children: the cost per system must not grow with the length of the line
// (items/s flat across sizes).
void BM_ConvertChainedChildren(benchmark::State& state)
{
	BenchSetup_t& setup = Setup();
	const int count = int(state.range(0));
	const std::string path = setup.m_bOk ? ChainFile(count) : std::string();
	// Covers both a failed Setup() and a chain file that could not be saved.
	if (path.empty())
	{
		state.SkipWithError("set-up failed");
		return;
	}
	for (auto _ : state)
	{
		PcfImportResult_t result;
		const bool ok = ImportPCFFile(path.c_str(), setup.m_ExportRoot.c_str(), nullptr, nullptr, 0,
		                              AddParticleRemapEntry, &result);
		// Unloading is part of the measured time, and comes before the check so that a failed
		// round also leaves no files loaded.
		UnloadAll();
		// A conversion that reports success but wrote fewer systems than the chain holds would
		// make the cost per system look too low.
		if (!ok || result.m_nWritten != count)
		{
			state.SkipWithError("the conversion failed");
			// SkipWithError() does not leave the loop by itself.
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * count);
	state.SetLabel("systems");
}

const KV3ID_t& BenchFormat()
{
	static const KV3ID_t s_Format = [] {
		KV3ID_t id{"zpcf63", {}};
		const char* guid = "a6e6a69e-52d3-4527-8b9c-ff3bb91aca3e";
		// 36 is the length of the guid text, hyphens included.
		KV3ParseGuid(guid, 36, id.m_Guid);
		return id;
	}();
	return s_Format;
}

void BM_ConvertParticleFile(benchmark::State& state)
{
	BenchSetup_t& setup = Setup();
	if (!setup.m_bOk)
	{
		state.SkipWithError("set-up failed");
		return;
	}
	for (auto _ : state)
	{
		const bool ok = ImportPCFFile(setup.m_OldPath.c_str(), setup.m_ExportRoot.c_str(), nullptr, nullptr, 0,
		                              AddParticleRemapEntry);
		UnloadAll();
		if (!ok)
		{
			state.SkipWithError("the conversion failed");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * SYSTEM_COUNT);
	state.SetLabel("systems");
}

// The floor: the DMX read of the same file and the KeyValues3 text writes of the same outputs.
void BM_ReadAndWriteFloor(benchmark::State& state)
{
	BenchSetup_t& setup = Setup();
	if (!setup.m_bOk)
	{
		state.SkipWithError("set-up failed");
		return;
	}
	const std::string folder = setup.m_Root + "/floor";
	std::filesystem::create_directories(folder);
	for (auto _ : state)
	{
		CDmElement* root = nullptr;
		const DmFileHandle_t file = g_pDmxFileIO->RestoreFromFile(setup.m_OldPath.c_str(), nullptr, nullptr, &root);
		bool ok = file != DMFILEID_INVALID && root;
		// Stops at the first failure. The outputs are named by index, "/0.zpcf" to "/1999.zpcf",
		// so each round overwrites the same files instead of filling the folder.
		for (size_t i = 0; ok && i < setup.m_Converted.size(); ++i)
		{
			CUtlBuffer text;
			CUtlString error;
			char path[64];
			std::snprintf(path, sizeof(path), "/%zu.zpcf", i);
			ok = SaveKV3(g_KV3Encoding_Text, BenchFormat(), setup.m_Converted[i].get(), &error, &text) &&
			     g_pFullFileSystem->WriteFile((folder + path).c_str(), nullptr, text);
		}
		if (file != DMFILEID_INVALID)
			g_pDataModel->RemoveFileId(file);
		UnloadAll();
		if (!ok)
		{
			state.SkipWithError("the floor's read or writes failed");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * SYSTEM_COUNT);
	state.SetLabel("systems");
}

// The name remap table of a particle file of n systems: one add per system as it is written, then one lookup per
// system as references to it are rewritten. The cost per system must not grow with n (items/s flat across sizes).
void BM_RemapTableAddsAndLookups(benchmark::State& state)
{
	const int count = int(state.range(0));
	std::vector<std::string> names;
	std::vector<std::string> paths;
	for (int i = 0; i < count; ++i)
	{
		names.push_back("Bench_System_" + std::to_string(i));
		paths.push_back("particles/bench/bench_system_" + std::to_string(i) + ".zpcf");
	}
	for (auto _ : state)
	{
		// Starts each round from a fresh table, so entries added by earlier code cannot answer the
		// lookups.
		FreeNameRemapTables();
		if (!LoadNameRemapTables(nullptr))
		{
			state.SkipWithError("no remap table");
			break;
		}
		for (int i = 0; i < count; ++i)
			AddParticleRemapEntry(names[size_t(i)].c_str(), paths[size_t(i)].c_str());
		char found[260];
		int hits = 0;
		for (int i = 0; i < count; ++i)
			hits += NameRemapTable_LookupParticleSystem(nullptr, "zpcf", names[size_t(i)].c_str(), found, sizeof(found));
		// Each lookup has to add exactly 1, so one missing name is enough to fail the round.
		if (hits != count)
		{
			state.SkipWithError("a system was not found in the table");
			break;
		}
		state.PauseTiming();
		FreeNameRemapTables();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
	state.SetLabel("systems");
}

// Benchmarks run in the order they are registered. This one leaves the remap tables freed, while
// Setup() loads them only once, so placed after the conversions' first use of Setup() it would
// take those tables away from later conversions.
BENCHMARK(BM_RemapTableAddsAndLookups)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertChainedChildren)->Arg(100)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond);
// The fixed count keeps the library from rerunning the function to find one: 3 rounds of 2,000
// systems give 6,000 items, for the conversion and its floor alike.
BENCHMARK(BM_ConvertParticleFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadAndWriteFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
