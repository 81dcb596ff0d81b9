#include "../common/benchtempdir.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>

#include "../../dmserializers/src/updatesteps.h"

#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>
#include <unistd.h>

namespace
{
// 21 elements per unit: a film clip owning an animation set of four controls, a channels clip with four channels
// (each a log with one layer of int key times), a time frame and vertex data. Every step of the movie-object
// lineage finds something to do in it.
constexpr int UNIT_COUNT = 9600;
constexpr int CONTROLS_PER_SET = 4;
constexpr int KEYS_PER_LAYER = 8;

std::string g_Dir;
std::string g_OldFile;     // format dmx 1
std::string g_CurrentFile; // the same graph, format dmx 22
int g_nElements = 0;

void RemoveFiles()
{
	if (g_Dir.empty())
		return;
	for (const std::string& path : {g_OldFile, g_CurrentFile, g_Dir + "/out.dmx"})
		::unlink(path.c_str());
	::rmdir(g_Dir.c_str());
	g_Dir.clear();
}

CDmElement* New(const char* type, const char* name)
{
	return g_pDataModel->GetElement(g_pDataModel->CreateElement(type, name));
}

CDmElement* BuildGraph()
{
	CDmElement* pRoot = New("DmElement", "root");
	CDmElementArrayRef units(pRoot, "units", true);
	for (int u = 0; u < UNIT_COUNT; ++u)
	{
		CDmElement* pClip = New("DmeFilmClip", "clip");
		pClip->SetValue("fadeIn", 0.5f);
		pClip->SetValue("fadeOut", 0.25f);
		CDmElement* pSet = New("DmeAnimationSet", "set");
		CDmElementArrayRef(pClip, "animationSets", true).AddToTail(pSet->GetHandle());
		CDmElement* pChannels = New("DmeChannelsClip", "channels");
		CDmElementArrayRef channelList(pChannels, "channels", true);
		CDmElementArrayRef controls(pSet, "controls", true);
		for (int c = 0; c < CONTROLS_PER_SET; ++c)
		{
			char name[24];
			std::snprintf(name, sizeof(name), "control%d", c);
			CDmElement* pControl = New("DmElement", name);
			pControl->SetValue("value", 0.5f);
			pControl->SetValue("defaultValue", 0.0f);
			controls.AddToTail(pControl->GetHandle());
			CDmElement* pChannel = New("DmeChannel", name);
			CDmElement* pLog = New("DmeFloatLog", "log");
			CDmElement* pLayer = New("DmeFloatLogLayer", "layer");
			CDmArrayRef<int> times(pLayer, "times", true);
			CDmArrayRef<float> values(pLayer, "values", true);
			for (int k = 0; k < KEYS_PER_LAYER; ++k)
			{
				times.AddToTail(k * 100);
				values.AddToTail(k * 0.125f);
			}
			CDmElementArrayRef(pLog, "layers", true).AddToTail(pLayer->GetHandle());
			pChannel->SetValue("log", pLog->GetHandle());
			pChannel->SetValue("fromElement", pControl->GetHandle());
			pChannel->SetValue("fromAttribute", "value");
			pControl->SetValue("channel", pChannel->GetHandle());
			channelList.AddToTail(pChannel->GetHandle());
		}
		CDmElement* pFrame = New("DmeTimeFrame", "frame");
		pFrame->SetValue("startTime", 1.0f);
		pFrame->SetValue("durationTime", 2.0f);
		pClip->SetValue("timeFrame", pFrame->GetHandle());
		CDmElement* pVertices = New("DmeVertexData", "vertices");
		CDmArrayRef<Vec3D<float>>(pVertices, "positions", true).AddToTail(Vec3D<float>(1, 2, 3));
		pClip->SetValue("channelsClip", pChannels->GetHandle());
		pClip->SetValue("vertices", pVertices->GetHandle());
		units.AddToTail(pClip->GetHandle());
	}
	return pRoot;
}

void UnloadAll()
{
	for (int i = g_pDataModel->GetFileCount() - 1; i >= 0; --i)
		g_pDataModel->RemoveFileId(g_pDataModel->GetFileId(i));
}

// The data model, encodings and format updaters, once for every benchmark of this run.
bool InstallOnce()
{
	static const bool s_bOk = [] {
		LoggingSystem_PushLoggingState(false, true);
		int error = 0;
		if (PlatModule_t module = Plat_LoadModule("filesystem_stdio", &error))
			if (CreateInterfaceFn factory = Plat_GetModuleInterfaceFactory(module))
				g_pFullFileSystem = static_cast<IFileSystem*>(factory(FILESYSTEM_INTERFACE_VERSION, nullptr));
		InstallDmElementFactories();
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
		g_pDataModel->SetUndoEnabled(false);
		// Old files are updated in place only while every element is a plain element keeping its file's type name.
		g_pDataModel->SetDefaultElementFactory(nullptr, true);
		g_pDataModel->SetOnlyCreateUntypedElements(true, true);
		return g_pFullFileSystem != nullptr;
	}();
	return s_bOk;
}

bool Setup()
{
	static const bool s_bOk = [] {
		if (!InstallOnce())
			return false;
		g_Dir = MakeBenchTempDir("dmxupdatebench");
		if (g_Dir.empty())
			return false;
		std::atexit(RemoveFiles);
		g_OldFile = g_Dir + "/old.dmx";
		g_CurrentFile = g_Dir + "/current.dmx";
		CDmElement* pRoot = BuildGraph();
		g_nElements = g_pDataModel->GetLiveElementCount();
		const bool ok = g_pDmxFileIO->SaveToFile(g_OldFile.c_str(), nullptr, "binary", "dmx", pRoot, 1) &&
						g_pDmxFileIO->SaveToFile(g_CurrentFile.c_str(), nullptr, "binary", "dmx", pRoot, 22);
		pRoot->DestroyElementTree();
		return ok;
	}();
	return s_bOk;
}

// Reads the file (its steps run when it is old) and writes it at the current version; the seconds it took, or a
// negative value on failure.
double ReadAndWriteOnce(const std::string& path)
{
	const std::string out = g_Dir + "/out.dmx";
	CDmElement* pRoot = nullptr;
	const auto start = std::chrono::steady_clock::now();
	const bool ok = g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRoot, CR_FORCE_COPY) !=
						DMFILEID_INVALID &&
					pRoot && g_pDmxFileIO->SaveToFile(out.c_str(), nullptr, "binary", "dmx", pRoot);
	const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
	UnloadAll();
	return ok ? spent.count() : -1.0;
}

void SetRates(benchmark::State& state)
{
	state.counters["elements"] = g_nElements;
	state.counters["elements/s"] =
		benchmark::Counter(double(g_nElements) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The floor alone: the graph stored at 22, read and written with no step.
void BM_ReadWriteAt22(benchmark::State& state)
{
	if (!Setup())
		return state.SkipWithError("no files");
	for (auto _ : state)
	{
		state.PauseTiming();
		const double seconds = ReadAndWriteOnce(g_CurrentFile);
		state.ResumeTiming();
		if (seconds < 0.0)
			return state.SkipWithError("read or write failed");
		state.SetIterationTime(seconds);
	}
	SetRates(state);
}

// The update: the graph stored at 1, read through all 21 steps and written at 22. Each iteration also runs the
// floor once (untimed) right before, so that x_floor compares the two under the same load of the machine.
void BM_UpdateFrom1To22(benchmark::State& state)
{
	if (!Setup())
		return state.SkipWithError("no files");
	double floorTotal = 0.0, updateTotal = 0.0;
	for (auto _ : state)
	{
		state.PauseTiming();
		const double floorSeconds = ReadAndWriteOnce(g_CurrentFile);
		const double updateSeconds = ReadAndWriteOnce(g_OldFile);
		state.ResumeTiming();
		if (floorSeconds < 0.0 || updateSeconds < 0.0)
			return state.SkipWithError("read, update or write failed");
		state.SetIterationTime(updateSeconds);
		floorTotal += floorSeconds;
		updateTotal += updateSeconds;
	}
	SetRates(state);
	if (floorTotal > 0.0)
		state.counters["x_floor"] = updateTotal / floorTotal;
}
// The 21 steps alone, on the graph read from the current file (the read is not timed).
void BM_StepsAlone(benchmark::State& state)
{
	if (!Setup())
		return state.SkipWithError("no files");
	IDmFormatUpdater* pDmx = g_pDmxFileIO->FindFormatUpdater("dmx");
	for (auto _ : state)
	{
		state.PauseTiming();
		CDmElement* pRoot = nullptr;
		const bool bRead =
			g_pDmxFileIO->RestoreFromFile(g_CurrentFile.c_str(), nullptr, nullptr, &pRoot, CR_FORCE_COPY) !=
			DMFILEID_INVALID;
		const auto start = std::chrono::steady_clock::now();
		const bool ok = bRead && pRoot && pDmx && pDmx->Update(&pRoot, 1);
		const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
		UnloadAll();
		state.ResumeTiming();
		if (!ok)
			return state.SkipWithError("update failed");
		state.SetIterationTime(spent.count());
	}
	SetRates(state);
}

// A map whose one mesh has a bind state of n positions: a lattice 0.1 apart where every second point has a twin
// 0.001 away, so half the positions weld. The map update from version 3 (its steps 3 to 39) on that graph, built
// in memory and not timed.
void BM_ZmapWeldBindPositions(benchmark::State& state)
{
	if (!InstallOnce())
		return state.SkipWithError("no data model");
	IDmFormatUpdater* pZmap = g_pDmxFileIO->FindFormatUpdater("zmap");
	if (!pZmap)
		return state.SkipWithError("no map updater");
	const int count = static_cast<int>(state.range(0));
	const int side = 64;
	for (auto _ : state)
	{
		state.PauseTiming();
		CDmElement* pRoot = New("CMapRootElement", "root");
		CDmElement* pMesh = New("DmeMesh", "mesh");
		CDmElement* pBind = New("DmElement", "bind");
		CDmArrayRef<Vec3D<float>> positions(pBind, "position$0", true);
		CDmArrayRef<int> indices(pBind, "position$0Indices", true);
		for (int i = 0; i < count; ++i)
		{
			const int point = i / 2;
			const float twin = (i % 2) ? 0.001f : 0.0f;
			positions.AddToTail(Vec3D<float>(float(point % side) * 0.1f + twin, float((point / side) % side) * 0.1f,
				float(point / (side * side)) * 0.1f));
			indices.AddToTail(i);
		}
		CDmElementArrayRef(pMesh, "baseStates", true).AddToTail(pBind->GetHandle());
		pRoot->SetValue("mesh", pMesh->GetHandle());
		const auto start = std::chrono::steady_clock::now();
		const bool ok = pZmap->Update(&pRoot, 3);
		const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
		const bool bWelded = ok && CDmArrayRef<Vec3D<float>>(pBind, "position$0").Count() == (count + 1) / 2;
		pRoot->DestroyElementTree();
		state.ResumeTiming();
		if (!bWelded)
			return state.SkipWithError("update failed or welded the wrong count");
		state.SetIterationTime(spent.count());
	}
	state.counters["positions"] = count;
}

// A session light whose hue is driven by a log of n keys, one every 0.02 seconds, and whose saturation by a log of
// two keys: the session update from version 20 (its steps 20 and 21), which resamples the tint into red, green and
// blue logs every 0.02 seconds over that span.
void BM_SessionLightHueResample(benchmark::State& state)
{
	if (!InstallOnce())
		return state.SkipWithError("no data model");
	IDmFormatUpdater* pSession = g_pDmxFileIO->FindFormatUpdater("krt_session");
	if (!pSession)
		return state.SkipWithError("no session updater");
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		CDmElement* pRoot = New("DmElement", "root");
		CDmElement* pLight = New("DmeLight", "light");
		pLight->SetValue("hue", 0.25f);
		pLight->SetValue("saturation", 0.5f);
		CDmElement* pSet = New("DmeAnimationSet", "set");
		CDmElement* pGroup = New("DmeControlGroup", "group");
		CDmElement* pClip = New("DmeChannelsClip", "clip");
		CDmElementArrayRef(pSet, "operators", true);
		for (const char* name : {"hue", "saturation"})
		{
			CDmElement* pControl = New("DmElement", name);
			CDmElementArrayRef(pSet, "controls", true).AddToTail(pControl->GetHandle());
			CDmElementArrayRef(pGroup, "controls", true).AddToTail(pControl->GetHandle());
			CDmElement* pChannel = New("DmeChannel", name);
			CDmElement* pLog = New("DmeFloatLog", "log");
			CDmElement* pLayer = New("DmeFloatLogLayer", "layer");
			CDmArrayRef<DmeTime_t> times(pLayer, "times", true);
			CDmArrayRef<float> values(pLayer, "values", true);
			const bool bHue = std::strcmp(name, "hue") == 0;
			const int keys = bHue ? count : 2;
			for (int k = 0; k < keys; ++k)
			{
				times.AddToTail(DmeTime_t(bHue ? k * 200 : k * (count - 1) * 200));
				values.AddToTail(bHue ? float(k % 50) * 0.02f : 0.5f + 0.5f * float(k));
			}
			CDmElementArrayRef(pLog, "layers", true).AddToTail(pLayer->GetHandle());
			pChannel->SetValue("log", pLog->GetHandle());
			pChannel->SetValue("fromElement", pControl->GetHandle());
			pChannel->SetValue("fromAttribute", "value");
			pChannel->SetValue("toElement", pLight->GetHandle());
			pChannel->SetValue("toAttribute", name);
			CDmElementArrayRef(pClip, "channels", true).AddToTail(pChannel->GetHandle());
		}
		pRoot->SetValue("light", pLight->GetHandle());
		pRoot->SetValue("set", pSet->GetHandle());
		pRoot->SetValue("group", pGroup->GetHandle());
		pRoot->SetValue("clip", pClip->GetHandle());
		const auto start = std::chrono::steady_clock::now();
		const bool ok = pSession->Update(&pRoot, 20);
		const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
		const bool bConverted = ok && !pLight->HasAttribute("hue") && CDmElementArrayRef(pClip, "channels").Count() == 4;
		pRoot->DestroyElementTree();
		state.ResumeTiming();
		if (!bConverted)
			return state.SkipWithError("update failed or did not convert the light");
		state.SetIterationTime(spent.count());
	}
	state.counters["keys"] = count;
}
// The set's size and the step's time per control: flat when the step's cost grows in step with the set, rising with n
// when each look-up or removal scans a list.
void ReportStepCostPerControl(benchmark::State& state, int count, double stepSeconds)
{
	state.counters["controls"] = count;
	if (state.iterations() > 0)
		state.counters["us_per_control"] = stepSeconds * 1e6 / (double(count) * double(state.iterations()));
}

// The two controls of pair p, named "xform<p>" with a position and an orientation channel each (the channels go
// into channels, since the merged control still refers to them), appended to the set's list and to each of lists.
void AddTransformPair(int p, CDmElementArrayRef& setControls, std::initializer_list<CDmElementArrayRef*> lists,
	std::vector<DmElementHandle_t>& channels)
{
	char name[32];
	std::snprintf(name, sizeof(name), "xform%d", p);
	for (const char* side : {"position", "orientation"})
	{
		CDmElement* pControl = New("DmeTransformControl", name);
		pControl->SetValue("baseName", g_pDataModel->GetSymbol(name));
		CDmElement* pChannel = New("DmeChannel", side);
		channels.push_back(pChannel->GetHandle());
		pControl->SetValue(side, pChannel->GetHandle());
		if (side[0] == 'p')
			pControl->SetValue("valuePosition", Vec3D<float>(float(p), 0.0f, 0.0f));
		setControls.AddToTail(pControl->GetHandle());
		for (CDmElementArrayRef* list : lists)
			list->AddToTail(pControl->GetHandle());
	}
}

// Whether every pair became one transform control, in pair order, in the set's list and in each of lists.
bool PairsMergedInOrder(const CDmElementArrayRef& setControls, std::initializer_list<const CDmElementArrayRef*> lists,
	int pairs)
{
	for (int i = 0; i < pairs; ++i)
	{
		char expected[32];
		std::snprintf(expected, sizeof(expected), "xform%d", i);
		const CDmElement* pControl = g_pDataModel->GetElement(setControls[i]);
		if (!pControl || std::strcmp(pControl->GetName(), expected) != 0 ||
			pControl->GetValue<Vec3D<float>>("valuePosition").x != float(i))
			return false;
		for (const CDmElementArrayRef* list : lists)
			if ((*list)[i] != setControls[i])
				return false;
	}
	return true;
}

// An animation set of n controls, every second one a transform, and one selection group naming every control once
// (the first pass turns the n names into entries): the selection-group step alone on that set, built in memory and
// not timed. Each transform entry finds its control by name and splits it into two side controls.
void BM_SelectionGroupsStep(benchmark::State& state)
{
	if (!InstallOnce())
		return state.SkipWithError("no data model");
	const int count = static_cast<int>(state.range(0));
	double stepSeconds = 0.0;
	for (auto _ : state)
	{
		state.PauseTiming();
		CDmElement* pSet = New("DmeAnimationSet", "set");
		CDmElementArrayRef controls(pSet, "controls", true);
		CDmElement* pGroup = New("DmElement", "group");
		CDmArrayRef<CUtlSymbolLarge> selected(pGroup, "selectedControls", true);
		for (int c = 0; c < count; ++c)
		{
			char name[24];
			std::snprintf(name, sizeof(name), "Control%d", c);
			CDmElement* pControl = New("DmElement", name);
			if (c % 2 == 0)
			{
				pControl->SetValue("transform", true);
				pControl->SetValue("valuePosition", Vec3D<float>(float(c), 0.0f, 0.0f));
			}
			controls.AddToTail(pControl->GetHandle());
			// Lower case: the step matches names without regard to letter case.
			std::snprintf(name, sizeof(name), "control%d", c);
			selected.AddToTail(g_pDataModel->GetSymbol(name));
		}
		CDmElementArrayRef(pSet, "selectionGroups", true).AddToTail(pGroup->GetHandle());
		const auto start = std::chrono::steady_clock::now();
		const bool ok = UpdateV2_SelectionGroups(pSet);
		const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
		// Every transform went and came back as two sides at the end, behind the plain controls in their order.
		const int transforms = (count + 1) / 2;
		const int plain = count - transforms;
		bool bSplit = ok && controls.Count() == plain + 2 * transforms;
		for (int i = 0; bSplit && i < controls.Count(); ++i)
		{
			char expected[40];
			if (i < plain)
				std::snprintf(expected, sizeof(expected), "Control%d", 2 * i + 1);
			else
				std::snprintf(expected, sizeof(expected), "control%d - %s", 2 * ((i - plain) / 2),
					(i - plain) % 2 ? "rot" : "pos");
			const CDmElement* pControl = g_pDataModel->GetElement(controls[i]);
			bSplit = pControl && std::strcmp(pControl->GetName(), expected) == 0;
		}
		pSet->DestroyElementTree();
		state.ResumeTiming();
		if (!bSplit)
			return state.SkipWithError("step failed or split the wrong controls");
		state.SetIterationTime(spent.count());
		stepSeconds += spent.count();
	}
	ReportStepCostPerControl(state, count, stepSeconds);
}
// An animation set of n controls that are n/2 transform pairs (a position and an orientation control), each pair in
// a control group of its own under the set's root group: the transform-pair step alone, built in memory and not
// timed. Each merge removes the pair from the set's list and its group from the root group's children. The pair's
// entries in the root group, just appended, are found from the list's end; the removals from the front of the set's
// list and of the root group's children are gathered and made in one pass over each list when the step ends.
void BM_TransformPairsStep(benchmark::State& state)
{
	if (!InstallOnce())
		return state.SkipWithError("no data model");
	const int count = static_cast<int>(state.range(0));
	const int pairs = count / 2;
	double stepSeconds = 0.0;
	for (auto _ : state)
	{
		state.PauseTiming();
		CDmElement* pSet = New("DmeAnimationSet", "set");
		CDmElementArrayRef controls(pSet, "controls", true);
		CDmElement* pRoot = New("DmeControlGroup", "root");
		CDmElementArrayRef(pRoot, "controls", true);
		CDmElementArrayRef rootChildren(pRoot, "children", true);
		pSet->SetValue("rootControlGroup", pRoot->GetHandle());
		std::vector<DmElementHandle_t> channels; // the merged controls refer to the channels, which stay
		for (int p = 0; p < pairs; ++p)
		{
			char name[32];
			std::snprintf(name, sizeof(name), "xform%d", p);
			CDmElement* pGroup = New("DmeControlGroup", name);
			CDmElementArrayRef groupControls(pGroup, "controls", true);
			AddTransformPair(p, controls, {&groupControls}, channels);
			rootChildren.AddToTail(pGroup->GetHandle());
		}
		const auto start = std::chrono::steady_clock::now();
		const bool ok = UpdateV16_TransformControlPairs(pSet);
		const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
		// Every pair became one transform control, appended in pair order; the root group took them all over.
		const CDmElementArrayRef rootControls(pRoot, "controls");
		const bool bMerged = ok && controls.Count() == pairs && rootControls.Count() == pairs &&
							 rootChildren.Count() == 0 && PairsMergedInOrder(controls, {&rootControls}, pairs);
		pSet->DestroyElementTree();
		for (const DmElementHandle_t hChannel : channels)
			g_pDataModel->DestroyElement(hChannel);
		state.ResumeTiming();
		if (!bMerged)
			return state.SkipWithError("step failed or merged the wrong pairs");
		state.SetIterationTime(spent.count());
		stepSeconds += spent.count();
	}
	ReportStepCostPerControl(state, count, stepSeconds);
}
// The same n/2 transform pairs, all in one control group "body" under the set's root group, and all listed in a rig's
// element list: the transform-pair step alone, built in memory and not timed. The first merge moves the body's
// controls into the root group, which from then on is the group of every pair: each merge walks it for its pair and
// takes the pair out of its front, and out of the front of the set's list and of the rig's.
void BM_TransformPairsOneGroupStep(benchmark::State& state)
{
	if (!InstallOnce())
		return state.SkipWithError("no data model");
	const int count = static_cast<int>(state.range(0));
	const int pairs = count / 2;
	double stepSeconds = 0.0;
	for (auto _ : state)
	{
		state.PauseTiming();
		CDmElement* pSet = New("DmeAnimationSet", "set");
		CDmElementArrayRef controls(pSet, "controls", true);
		CDmElement* pRoot = New("DmeControlGroup", "root");
		CDmElementArrayRef(pRoot, "controls", true);
		CDmElementArrayRef rootChildren(pRoot, "children", true);
		pSet->SetValue("rootControlGroup", pRoot->GetHandle());
		CDmElement* pBody = New("DmeControlGroup", "body");
		CDmElementArrayRef bodyControls(pBody, "controls", true);
		rootChildren.AddToTail(pBody->GetHandle());
		CDmElement* pRig = New("DmeRigAnimSetElements", "rig");
		pRig->SetValue("animationSet", pSet->GetHandle());
		CDmElementArrayRef rigList(pRig, "elementList", true);
		std::vector<DmElementHandle_t> channels; // the merged controls refer to the channels, which stay
		for (int p = 0; p < pairs; ++p)
			AddTransformPair(p, controls, {&bodyControls, &rigList}, channels);
		const auto start = std::chrono::steady_clock::now();
		const bool ok = UpdateV16_TransformControlPairs(pSet);
		const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
		// Every pair became one transform control, in pair order, in the set's list, the root group's and the rig's.
		const CDmElementArrayRef rootControls(pRoot, "controls");
		const bool bMerged = ok && controls.Count() == pairs && rootControls.Count() == pairs &&
							 rigList.Count() == pairs && rootChildren.Count() == 0 && bodyControls.Count() == 0 &&
							 PairsMergedInOrder(controls, {&rootControls, &rigList}, pairs);
		pSet->DestroyElementTree();
		g_pDataModel->DestroyElement(pBody->GetHandle());
		g_pDataModel->DestroyElement(pRig->GetHandle());
		for (const DmElementHandle_t hChannel : channels)
			g_pDataModel->DestroyElement(hChannel);
		state.ResumeTiming();
		if (!bMerged)
			return state.SkipWithError("step failed or merged the wrong pairs");
		state.SetIterationTime(spent.count());
		stepSeconds += spent.count();
	}
	ReportStepCostPerControl(state, count, stepSeconds);
}
// An animation set of n controls and one selection group whose n plain entries name every control, in the layout
// that the selection-group step leaves: the control-group step alone on that set, built in memory and not timed.
// Each entry finds its control by name and joins the group made from the selection group.
void BM_ControlGroupsStep(benchmark::State& state)
{
	if (!InstallOnce())
		return state.SkipWithError("no data model");
	const int count = static_cast<int>(state.range(0));
	double stepSeconds = 0.0;
	for (auto _ : state)
	{
		state.PauseTiming();
		CDmElement* pSet = New("DmeAnimationSet", "set");
		CDmElementArrayRef controls(pSet, "controls", true);
		CDmElement* pGroup = New("DmElement", "group");
		pGroup->SetValue("isGroup", true);
		CDmElementArrayRef entries(pGroup, "controls", true);
		std::vector<DmElementHandle_t> entryHandles; // the step destroys the selection group, not its entries
		for (int c = 0; c < count; ++c)
		{
			char name[24];
			std::snprintf(name, sizeof(name), "Control%d", c);
			controls.AddToTail(New("DmElement", name)->GetHandle());
			std::snprintf(name, sizeof(name), "control%d", c);
			CDmElement* pEntry = New("DmElement", name);
			pEntry->SetValue("isGroup", false);
			entries.AddToTail(pEntry->GetHandle());
			entryHandles.push_back(pEntry->GetHandle());
		}
		CDmElementArrayRef(pSet, "selectionGroups", true).AddToTail(pGroup->GetHandle());
		const auto start = std::chrono::steady_clock::now();
		const bool ok = UpdateV8_ControlGroups(pSet);
		const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
		// The group made from the selection group lists every control of the set, in entry order.
		bool bGrouped = false;
		if (CDmElement* pRoot = ok ? g_pDataModel->GetElement(pSet->GetValue<DmElementHandle_t>("rootControlGroup"))
								   : nullptr)
		{
			const CDmElementArrayRef children(pRoot, "children");
			CDmElement* pMade = children.Count() == 1 ? g_pDataModel->GetElement(children[0]) : nullptr;
			const CDmElementArrayRef grouped(pMade, "controls");
			bGrouped = grouped.Count() == count;
			for (int i = 0; bGrouped && i < count; ++i)
				bGrouped = grouped[i] == controls[i];
		}
		pSet->DestroyElementTree();
		for (const DmElementHandle_t hEntry : entryHandles)
			g_pDataModel->DestroyElement(hEntry);
		state.ResumeTiming();
		if (!bGrouped)
			return state.SkipWithError("step failed or grouped the wrong controls");
		state.SetIterationTime(spent.count());
		stepSeconds += spent.count();
	}
	ReportStepCostPerControl(state, count, stepSeconds);
}
} // namespace

BENCHMARK(BM_ControlGroupsStep)
	->Unit(benchmark::kMillisecond)
	->UseManualTime()
	->Arg(1000)
	->Arg(4000)
	->Arg(16000);
BENCHMARK(BM_TransformPairsStep)
	->Unit(benchmark::kMillisecond)
	->UseManualTime()
	->Arg(1000)
	->Arg(4000)
	->Arg(16000)
	->Arg(64000);
BENCHMARK(BM_TransformPairsOneGroupStep)
	->Unit(benchmark::kMillisecond)
	->UseManualTime()
	->Arg(1000)
	->Arg(4000)
	->Arg(16000)
	->Arg(64000);
BENCHMARK(BM_SelectionGroupsStep)
	->Unit(benchmark::kMillisecond)
	->UseManualTime()
	->Arg(1000)
	->Arg(4000)
	->Arg(16000);
BENCHMARK(BM_SessionLightHueResample)
	->Unit(benchmark::kMillisecond)
	->UseManualTime()
	->Arg(1024)
	->Arg(4096)
	->Arg(16384)
	->Arg(65536);
BENCHMARK(BM_ZmapWeldBindPositions)
	->Unit(benchmark::kMillisecond)
	->UseManualTime()
	->Arg(1024)
	->Arg(4096)
	->Arg(16384)
	->Arg(65536);
BENCHMARK(BM_ReadWriteAt22)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_UpdateFrom1To22)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StepsAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
