// The keyvalues2 map of the bake nodes that the document tests load (a probe box with imported probes, a generation
// volume with probes, an exclusion volume, an acoustic data node, a navigation data node with its settings element, a
// navigation link with its locators) as a template: each input perturbs it (replaces a
// number, drops or repeats an array item, swaps the type of an element attribute or of a stored record or array
// value, swaps an element class), so settings, baked values, types and the node tree all disagree in turn. The result
// is loaded, its nodes are driven (selection, probe types and sources, frame updates with a provider that fills the
// probes from their own loaded data, drawing computations, geometry recolouring over tables of the input's sizes, the
// navigation data node's debug stages, hit tests, copies and bounds, the link's locators moved and its keys and
// drawing computed) and saved twice: both saves must be equal (element ids aside), and nothing may stay open.
#include "../common/fuzzfilesystem.h"
#include "../common/fuzzscratch.h"
#include "../dmx/dmxfuzzmodel.h"

#include <mapdoclib/bake/audioprobedataprovider.h>
#include <mapdoclib/bake/calderaudiodata.h>
#include <mapdoclib/bake/calderaudiodrawing.h>
#include <mapdoclib/bake/calderaudioimportedprobe.h>
#include <mapdoclib/bake/calderaudioimportedprobebox.h>
#include <mapdoclib/bake/calderaudioprobenode.h>
#include <mapdoclib/bake/calderaudioprobevolumes.h>
#include <mapdoclib/bake/mapnavdata.h>
#include <mapdoclib/bake/mapnavlink.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <navlib/navmeshholder.h>
#include <plinth0/keyvalues.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/renderablecontainerlist.h>
#include <toolrenderutils/toolrendercontext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const std::string& Folder()
{
	static const std::string s_Folder = FuzzScratchFolder("mapdocbakenodes", {"content/maps"});
	return s_Folder;
}

// Element ids blanked: elements made only for a save (asset references, record sub-elements) get fresh ones.
std::string BlankElementIds(std::string text)
{
	const std::string marker = "\"elementid\" \"";
	for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
		text.replace(at + marker.size(), std::min<size_t>(36, text.size() - at - marker.size()), 36, '-');
	return text;
}

struct BakeFuzzToken_t
{
	size_t m_nStart; // the first character inside the quotes
	size_t m_nLength;
	bool m_bArrayItem; // preceded by "[" or ","
};

bool IsNumberText(const std::string& text, size_t start, size_t end)
{
	if (start == end)
		return false;
	for (size_t i = start; i < end; ++i)
	{
		const char c = text[i];
		if (!((c >= '0' && c <= '9') || c == '.' || c == ' ' || c == '-' || c == 'x'))
			return false;
	}
	// Element ids ("00000000-0000-...") are names, not numbers.
	return text.compare(start, 8, "00000000") != 0 || end - start < 36;
}

const char* const kTypeNames[] = {"int", "float", "bool", "string", "vector3", "uint64", "color", "element",
	"element_array", "float_array", "int_array", "string_array"};
const char* const kClassNames[] = {"CCalderAudioImportedProbeBoxNode", "CCalderAudioImportedProbeNode",
	"CCalderAudioProbeGenerationVolume", "CCalderAudioProbeExclusionVolume", "CCalderAudioProbeNode",
	"CCalderAudioData", "CMapNavData", "CDmeNavData", "CMapNavLink", "CMapNavLinkLocator", "EditGameClassProps",
	"DmElement", "CMapTestNode"};
const char* const kValues[] = {"-1", "0", "1", "2", "3", "4", "5", "8", "255", "65536", "-2147483648", "2147483647",
	"0.5", "-0.5", "nan", "inf", "-inf", "1e38", "1e-45", "1e39", "0 0 0", "1 2", "1 2 3 4", "0x7fffffffffffffff"};

template <size_t N>
bool IsOneOf(const std::string& text, size_t start, size_t end, const char* const (&names)[N])
{
	for (const char* name : names)
	{
		if (text.compare(start, end - start, name) == 0 && std::strlen(name) == end - start)
			return true;
	}
	return false;
}

// The attributes whose types are swapped: the element attributes of the probe and volume nodes, and the values inside
// the stored records and arrays. A node's own tool attributes keep their types: a stored one of another type is kept
// by the node base's load and written by the next save in place of the node's value (the base transfer removes it
// only after that save), so two saves differ for any node class; that fault is the node base's, not the bake nodes'.
const char* const kSwappedAttributes[] = {"Radius", "Size", "Spacing", "Height", "Use For Reverb", "Use For Pathing",
	"Use For Custom Bake", "Filter Using Exclusion Volumes", "Filter Using NavMesh", "value", "m_flReverbTimeLow",
	"m_sValue0", "navData", "side", "settingsUseProjectDefaults", "settingsTileSize", "settingsRegionMinSize",
	"settingsAgentNumHulls", "settingsAgentEnabled", "settingsAgentRadius", "settingsAgentMaxSlope",
	"settingsAgentHullPreset"};

// Whether the quoted text opening at typeQuote is the type of one of those attributes ("name" "type" on its line).
bool IsSwappedAttributeType(const std::string& text, size_t typeQuote)
{
	if (typeQuote < 2)
		return false;
	const size_t nameEnd = text.rfind('"', typeQuote - 1);
	if (nameEnd == std::string::npos || nameEnd == 0)
		return false;
	const size_t nameStart = text.rfind('"', nameEnd - 1);
	if (nameStart == std::string::npos || text.find('\n', nameStart) < typeQuote)
		return false;
	return IsOneOf(text, nameStart + 1, nameEnd, kSwappedAttributes);
}

struct BakeFuzzTemplate_t
{
	std::string m_Text;
	std::vector<BakeFuzzToken_t> m_Numbers;
	std::vector<BakeFuzzToken_t> m_Types;
	std::vector<BakeFuzzToken_t> m_Classes;
};

BakeFuzzTemplate_t ScanTemplate(std::string text)
{
	BakeFuzzTemplate_t out;
	for (size_t at = text.find('"'); at != std::string::npos;)
	{
		const size_t end = text.find('"', at + 1);
		if (end == std::string::npos)
			break;
		const size_t start = at + 1;
		size_t before = at;
		while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t' || text[before - 1] == '\n'))
			--before;
		const bool item = before > 0 && (text[before - 1] == '[' || text[before - 1] == ',');
		if (IsNumberText(text, start, end))
			out.m_Numbers.push_back({start, end - start, item});
		else if (IsOneOf(text, start, end, kTypeNames) && IsSwappedAttributeType(text, at))
			out.m_Types.push_back({start, end - start, item});
		else if (IsOneOf(text, start, end, kClassNames))
			out.m_Classes.push_back({start, end - start, item});
		at = text.find('"', end + 1);
	}
	out.m_Text = std::move(text);
	return out;
}

// Four bytes an edit: the kind (low two bits: 0 replaces a number, 1 drops (bit 2 clear) or repeats an array item,
// 2 swaps an attribute type, 3 swaps an element class), the token index (two bytes) and the new value's index. Edits
// are applied from the last token back so earlier positions stay valid; one edit per token, the last one wins.
std::string Perturb(const BakeFuzzTemplate_t& base, const uint8_t* data, size_t size)
{
	struct Edit_t
	{
		const BakeFuzzToken_t* m_pToken;
		uint8_t m_nKind;
		uint8_t m_nValue;
	};
	std::vector<Edit_t> edits;
	for (size_t at = 0; at + 4 <= size; at += 4)
	{
		const uint8_t kind = data[at] % 4;
		const std::vector<BakeFuzzToken_t>& tokens =
			kind == 2 ? base.m_Types : kind == 3 ? base.m_Classes : base.m_Numbers;
		if (tokens.empty())
			continue;
		const size_t index = (size_t(data[at + 1]) << 8 | data[at + 2]) % tokens.size();
		edits.push_back({&tokens[index], uint8_t(data[at]), data[at + 3]});
	}
	std::stable_sort(edits.begin(), edits.end(),
		[](const Edit_t& a, const Edit_t& b) { return a.m_pToken->m_nStart > b.m_pToken->m_nStart; });
	std::string text = base.m_Text;
	const BakeFuzzToken_t* previous = nullptr;
	for (const Edit_t& edit : edits)
	{
		if (edit.m_pToken == previous)
			continue;
		previous = edit.m_pToken;
		const BakeFuzzToken_t& token = *edit.m_pToken;
		const int kind = edit.m_nKind % 4;
		if (kind == 2)
			text.replace(token.m_nStart, token.m_nLength, kTypeNames[edit.m_nValue % std::size(kTypeNames)]);
		else if (kind == 3)
			text.replace(token.m_nStart, token.m_nLength, kClassNames[edit.m_nValue % std::size(kClassNames)]);
		else if (kind == 1 && token.m_bArrayItem && !(edit.m_nKind & 0x04))
		{
			// Drop the item with the separator before it (or after it, for the first item).
			size_t from = token.m_nStart - 1;
			size_t to = token.m_nStart + token.m_nLength + 1;
			const size_t comma = text.rfind(',', from);
			const size_t open = text.rfind('[', from);
			if (comma != std::string::npos && (open == std::string::npos || comma > open))
				from = comma;
			else if (to < text.size() && text[to] == ',')
				++to;
			text.erase(from, to - from);
		}
		else if (kind == 1 && token.m_bArrayItem)
			text.insert(token.m_nStart - 1,
				std::string("\"") + kValues[edit.m_nValue % std::size(kValues)] + "\", ");
		else
			text.replace(token.m_nStart, token.m_nLength, kValues[edit.m_nValue % std::size(kValues)]);
	}
	return text;
}

// Fills a probe from its own loaded data as a provider would from its baked files: the lists of the dimensions drawing
// take the lengths of the loaded direction fields, so they disagree whenever the fields do.
class CFuzzProbeDataProvider final : public IAudioProbeDataProvider
{
public:
	int32 GetEntryCount() override { return 3; }
	bool HasClusteredData(const CalderAudioClusterQuery_t& query) override { return query.m_nIndex == 1; }
	void LoadProbe(CCalderAudioImportedProbeNode* probe, CCalderAudioImportedProbeBoxNode* box,
		const CalderAudioProbeRequest_t& request) override
	{
		if (!probe || !box)
			std::abort();
		probe->m_nProbeType = CalderAudioImportedProbeType_t(box->GetSelectedProbeType());
		probe->m_nProbeIndex = request.m_nProbeIndex;
		probe->m_nClusterIndex = request.m_nClusterIndex;
		const CUtlVector<float>& outside = probe->m_vDimensionsOutsideField;
		const CUtlVector<float>& inside = probe->m_vDimensionsInsideSizeField;
		probe->m_flOcclusionValue = outside.Count() ? outside[0] : float(request.m_nSourceProbeIndex);
		probe->m_flDimensionsInOutValue = inside.Count() ? inside[0] : 0.5f;
		probe->m_OutsideDistances.RemoveAll();
		probe->m_OutsideDirections.RemoveAll();
		probe->m_InsideDistances.RemoveAll();
		probe->m_InsideDirections.RemoveAll();
		for (int i = 0; i < outside.Count(); ++i)
			probe->m_OutsideDistances.AddToTail(outside[i]);
		for (int i = 0; i < inside.Count(); ++i)
			probe->m_OutsideDirections.AddToTail(Vector(inside[i], 0.0f, 1.0f));
		for (int i = 0; i < outside.Count() + 1; ++i)
			probe->m_InsideDistances.AddToTail(float(i));
		for (int i = 0; i < inside.Count(); ++i)
			probe->m_InsideDirections.AddToTail(Vector(0.0f, 1.0f, inside[i]));
	}
	void Stop() override {}
};

CFuzzProbeDataProvider s_Provider;

// The acoustic geometry with tables of the input's sizes: vertex, material, name, flag and triangle counts from four
// bytes, material indices from the rest.
void DriveAcousticData(CCalderAudioData* data, const uint8_t* bytes, size_t size)
{
	auto byte = [&](size_t i) { return size ? bytes[i % size] : uint8_t(0); };
	data->GetVertices().SetCount(byte(0) % 13);
	data->GetMaterialColors().SetCount(byte(1) % 4);
	data->GetMaterialNames().RemoveAll();
	for (int i = 0; i < byte(2) % 4; ++i)
		data->GetMaterialNames().AddToTail(CUtlString(i % 2 ? "stone" : "wood"));
	data->GetRandomColors().Insert(CUtlString("wood"), Color(1, 2, 3, 4));
	data->GetDefaultFlags().SetCount(byte(3) % 13);
	data->GetTriangleMaterials().RemoveAll();
	for (int i = 0; i < byte(4) % 6; ++i)
		data->GetTriangleMaterials().AddToTail(int32(int8_t(byte(5 + size_t(i)))));
	for (int mode = -1; mode <= 4; ++mode)
	{
		data->SetMaterialShading(mode);
		data->RecolorVertices();
	}
	data->SetAllVertexColors(Color(255, 255, 255, 128));
}

// A debug stage of the input's polygons (corner counts up to twelve, indices into the stage's points or past them),
// then every draw mode over it: the shared environment rebuilt and picked, a copy, the bounds, a render pass.
void DriveNavData(CMapNavData* nav, CMapNavData* source, const uint8_t* bytes, size_t size)
{
	auto byte = [&](size_t i) { return size ? bytes[i % size] : uint8_t(0); };
	NavMeshHolder* holder = nav->GetNavData();
	NavDebugStage_t& stage = (*holder->m_pDebugStages)[holder->m_pDebugStages->AddToTail()];
	for (int i = 0; i < byte(0) % 9; ++i)
		stage.m_Points.AddToTail(Vector(float(int8_t(byte(1 + size_t(i)))), float(byte(2 + size_t(i))), 0.0f));
	for (int p = 0; p < byte(3) % 5; ++p)
	{
		NavDebugPolygon_t& polygon = stage.m_Polygons[stage.m_Polygons.AddToTail()];
		polygon.m_nVertexCount = int32(int8_t(byte(4 + size_t(p)))) % 13;
		for (int v = 0; v < NavDebugPolygon_t::MAX_VERTICES; ++v)
			polygon.m_Indices[v] = int32(byte(5 + size_t(p + v))) % 11 - 1;
		polygon.m_nFirstFlag = byte(6 + size_t(p));
		polygon.m_nSecondFlag = byte(7 + size_t(p)) % 4;
	}
	NavDebugTriangleMesh_t& triangles =
		(*holder->m_pDebugTriangleMeshes)[holder->m_pDebugTriangleMeshes->AddToTail()];
	triangles.m_Vertices.SetCount(byte(8) % 4);
	for (int i = 0; i < byte(9) % 8; ++i)
		triangles.m_Indices.AddToTail(int32(byte(10 + size_t(i))) % 5);
	// The pass that builds and draws the meshes, into a container list of its own (no scene system: only the
	// meshes' own containers are made).
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CRenderableContainerList drawn;
	CToolRenderContext context(nullptr, nullptr, 5, nullptr, identity);
	context.SetRenderItem(&drawn);
	for (int mode = 0; mode <= 3; ++mode)
	{
		CMapNavData::NavDebugDrawMode = mode;
		CMapNavData::NavDebugStageIndex = int32(int8_t(byte(11))) % 3;
		CMapNavData::NavDebugTriangleMeshIndex = int32(int8_t(byte(12))) % 3;
		CMapNavData::MarkSharedRayTraceEnvironmentDirty();
		CHitTestContext pick(Vector(float(int8_t(byte(13))), float(byte(14)), 10.0f), Vector(0, 0, -20));
		nav->HitTest(&pick);
		NavDebugMeshDraw_t draws[5];
		(void)GetNavDebugMeshDraws(draws);
		nav->MarkNavDataChanged();
		nav->Render(&context);
	}
	if (source && source != nav)
		nav->CopyFrom(source, byte(15) & 2);
	nav->SetHeldByHistory(false);
	BoundingBox_t world, local;
	nav->ComputeOwnBounds(world, local);
	(void)nav->PassesVisibilityFilter(byte(16));
	CMapNavData::NavDebugDrawMode = NAV_DEBUG_DRAW_MESH;
	CMapNavData::NavDebugStageIndex = -1;
	CMapNavData::NavDebugTriangleMeshIndex = -1;
	CMapNavData::DestroySharedRayTraceEnvironment();
}

// The link's locators moved by the input (and a locator of a side it does not know), its keys, bounds and drawing.
void DriveNavLink(CMapNavLink* link, const uint8_t* bytes, size_t size)
{
	auto byte = [&](size_t i) { return size ? bytes[i % size] : uint8_t(0); };
	CUtlVector<CMapNode*> children;
	link->GetChildren(&children);
	for (size_t i = 0; i < size_t(children.Count()); ++i)
	{
		CMapNode* child = children[int(i)];
		if (!child)
			continue;
		child->SetOrigin(Vector(float(int8_t(byte(17 + i))), float(int8_t(byte(18 + i))), 0.0f));
		child->SetAngles(QAngle(0.0f, float(byte(19 + i)), 0.0f));
		link->OnChildUpdated(child, MAPNODE_NOTIFY_TRANSFORMED);
	}
	link->SetWidth(float(byte(20)));
	link->SetScales(Vector(2, 2, 2));
	BoundingBox_t world, local;
	link->ComputeOwnBounds(world, local);
	NavLinkDrawing_t drawing;
	link->ComputeDrawing(&drawing);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CRenderableContainerList drawn;
	CToolRenderContext context(nullptr, nullptr, 5, nullptr, identity);
	context.SetRenderItem(&drawn);
	link->Render(&context);
	KeyValues* block = new KeyValues("entity");
	(void)link->WriteKeyValues(block);
	block->deleteThis();
	CUtlVector<ToolAttrChoice_t<CUtlString>> choices;
	CMapNavLink::CollectPreviewUnitChoices(link->GetUnitsData(), link->GetMovementForward(), &choices);
}

void DriveNodes(CMapDoc* doc, const uint8_t* bytes, size_t size)
{
	CUtlVector<CMapNode*> nodes;
	doc->GetWorld()->CollectDescendants(&nodes, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);
	CMapNavData* lastNav = nullptr;
	for (CMapNode* node : nodes)
	{
		if (auto* box = dynamic_cast<CCalderAudioImportedProbeBoxNode*>(node))
		{
			box->SetProvider(&s_Provider);
			for (int type = 0; type <= 5; ++type)
			{
				box->SetSelectedProbeType(CalderAudioImportedProbeType_t(type));
				box->SetProbeIndexSource(type - 1);
				box->SetRenderClusteredProbesOnly((type & 1) != 0);
				box->UpdateSelectedProbe();
			}
			box->SetLiveAudition(true);
			box->SetReverbScale(2.0f);
			box->SetLiveAudition(false);
		}
		else if (auto* probe = dynamic_cast<CCalderAudioImportedProbeNode*>(node))
		{
			probe->SetSelected(1);
			(void)probe->PassesVisibilityFilter(0);
			CalderAudioProbeDrawInput_t input;
			probe->GetDrawInput(&input);
			CalderAudioProbeDrawing_t drawing;
			for (int type = 0; type <= 5; ++type)
			{
				input.m_nProbeType = type;
				ComputeCalderAudioProbeDrawing(input, &drawing);
			}
		}
		else if (auto* probeNode = dynamic_cast<CCalderAudioProbeNode*>(node))
		{
			probeNode->SetSelected(1);
			probeNode->RefreshHelperRadius();
		}
		else if (auto* data = dynamic_cast<CCalderAudioData*>(node))
			DriveAcousticData(data, bytes, size);
		else if (auto* nav = dynamic_cast<CMapNavData*>(node))
			DriveNavData(nav, lastNav, bytes, size), lastNav = nav;
		else if (auto* link = dynamic_cast<CMapNavLink*>(node))
			DriveNavLink(link, bytes, size);
	}
	doc->UpdateFrameUpdateNodes();
	for (CMapNode* node : nodes)
		node->SetSelected(0);
	doc->UpdateFrameUpdateNodes();
	for (CMapNode* node : nodes)
	{
		if (auto* box = dynamic_cast<CCalderAudioImportedProbeBoxNode*>(node))
			box->SetProvider(nullptr);
	}
}

std::string SaveText(CMapDoc* doc, const std::string& path)
{
	GetMapFileManager().SaveMapFile(doc, 1, path.c_str(), false);
	return BlankElementIds(FuzzReadFile(path));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 12))
		return 0;
	static BakeFuzzTemplate_t s_Template;
	static const bool s_bReady = [] {
		if (!StartFuzzFileSystem(QUARN_BIN_DIR))
			return false;
		CMapNodeFactory::Initialize();
		s_Template = ScanTemplate(FuzzReadFile(BAKE_NODES_FIXTURE_PATH));
		return !s_Template.m_Text.empty();
	}();
	if (!s_bReady)
		std::abort();
	CFuzzDataModel model;

	const std::string path = Folder() + "/content/maps/fuzzed.zmap";
	std::ofstream(path, std::ios::binary | std::ios::trunc) << Perturb(s_Template, data, size);
	{
		// Helper mode 3: the absent helper kinds are reported, once each.
		CMapDoc doc(nullptr, 3, 3);
		if (doc.LoadMap(path.c_str()))
		{
			DriveNodes(&doc, data, size);
			const std::string first = SaveText(&doc, Folder() + "/out1.zmap");
			if (SaveText(&doc, Folder() + "/out2.zmap") != first)
				std::abort();
		}
	}
	if (GetMapFileManager().GetOpenFileCount() != 0)
		std::abort();
	return 0;
}
