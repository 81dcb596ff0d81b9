// A terrain element graph built from the bytes: a terrain of any size (NaN and huge ones too), groups nested in any
// order, group-inputs nodes with names of any letter case, group-outputs entries, paintable layers, composite layers
// with fuzzed "shaderAttributes", grass and ground features, and every input wired to node ids of the graph (cycles
// included). The map is saved; the saved keyvalues2 text then gets fuzzed stored sizes, channel counts and
// "compressedValues" for its paintable layers. A second document loads it, runs a frame and one update pass, exports
// its grass and its ground's builder mesh and saves twice: both saves must be equal (element ids aside), every output
// lookup must end, a terrain that no renderer bound has no grid, and loaded layers hold exactly the grid their sizes
// resolve to.
#include "../common/fuzzfilesystem.h"
#include "../common/fuzzscratch.h"
#include "../dmx/dmxfuzzmodel.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraincomposite.h>
#include <mapdoclib/terrain/terraingrassfeature.h>
#include <mapdoclib/terrain/terraingrassgroup.h>
#include <mapdoclib/terrain/terrainground.h>
#include <mapdoclib/terrain/terraingroup.h>
#include <mapdoclib/terrain/terraininput.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <meshutils/mesh.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::string& Folder()
{
	static const std::string s_Folder = FuzzScratchFolder("mapdocterrain");
	return s_Folder;
}

class CFuzzBytes
{
public:
	CFuzzBytes(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
	uint8_t Byte() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0; }
	int32_t Int()
	{
		uint32_t bits = 0;
		for (int i = 0; i < 4; ++i)
			bits |= uint32_t(Byte()) << (8 * i);
		return int32_t(bits);
	}
	float Float()
	{
		const int32_t bits = Int();
		float value;
		std::memcpy(&value, &bits, sizeof(value));
		return value;
	}
	bool More() const { return m_nAt < m_nSize; }

private:
	const uint8_t* m_pData;
	size_t m_nSize;
	size_t m_nAt = 0;
};

const char* const kNames[] = {"Height", "height", "MASK", "Mask", "Tint", "Out", "", "A", "g_tLayerA", "g_flBlend"};

const char* PickName(CFuzzBytes& bytes)
{
	return kNames[bytes.Byte() % (sizeof(kNames) / sizeof(kNames[0]))];
}

// A composite material of every parameter kind, whatever the mode: texture inputs make composite layers wire into the
// graph like any other consumer.
class CFuzzCompositeMaterials final : public ICompositeMaterialSource
{
public:
	bool GetShaderParameters(const char*, const char*, CUtlVector<CompositeShaderParam_t>* out) override
	{
		struct Row_t
		{
			const char* m_pName;
			int32 m_nType;
			int32 m_nUi;
		};
		const Row_t rows[] = {{"g_tLayerA", COMPOSITE_PARAM_TEXTURE, 0}, {"g_tLayerB", COMPOSITE_PARAM_TEXTURE, 0},
			{"g_flBlend", COMPOSITE_PARAM_FLOAT, kCompositeParamUiSlider}, {"g_vTint", COMPOSITE_PARAM_FLOAT3, kCompositeParamUiColor},
			{"g_vOffset", COMPOSITE_PARAM_FLOAT4, 0}, {"g_nSteps", COMPOSITE_PARAM_INT, kCompositeParamUiSlider},
			{"g_bInvert", COMPOSITE_PARAM_BOOL, 0}};
		for (const Row_t& row : rows)
		{
			CompositeShaderParam_t& param = out->Element(out->AddToTail());
			param.m_Name = row.m_pName;
			param.m_Group = "Fuzz";
			param.m_nType = row.m_nType;
			param.m_nUiKind = row.m_nUi;
			param.m_flMax = 1.0f;
			param.m_nIntMax = 8;
		}
		return true;
	}
};

CMapNode* Make(CMapDoc& doc, const char* type, CMapNode* parent)
{
	CMapNode* node = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement(type, "e", doc.GetFileId()));
	if (!node)
		std::abort();
	doc.AddObject(node, parent);
	return node;
}

// One shaderAttributes value of a fuzzed kind: numbers, arrays, strings, colours or a texture wiring to any node.
void FuzzShaderValue(KeyValues3* value, CFuzzBytes& bytes, const std::vector<CMapNode*>& nodes)
{
	switch (bytes.Byte() % 7)
	{
	case 0: value->SetInt(bytes.Int()); break;
	case 1: value->SetDouble(double(bytes.Float())); break;
	case 2:
	{
		const float values[4] = {bytes.Float(), bytes.Float(), bytes.Float(), bytes.Float()};
		value->SetFloatArray(1 + bytes.Byte() % 4, values);
		break;
	}
	case 3: value->SetString(PickName(bytes)); break;
	case 4: value->SetColor(Color(bytes.Byte(), bytes.Byte(), bytes.Byte(), bytes.Byte())); break;
	case 5: value->SetBool(bytes.Byte() & 1); break;
	default:
	{
		value->SetToEmptyTable();
		const uint8_t pick = bytes.Byte();
		const int32 id = nodes.empty() || pick % (nodes.size() + 1) == nodes.size() ? bytes.Int()
			: nodes[pick % (nodes.size() + 1)]->GetNodeID();
		value->FindOrCreateMember("sourceNode")->SetInt(id);
		value->FindOrCreateMember("sourceOutput")->SetString(PickName(bytes));
		break;
	}
	}
}

void BuildGraph(CMapDoc& doc, CFuzzBytes& bytes)
{
	CMapTerrain* terrain = static_cast<CMapTerrain*>(Make(doc, "CMapTerrain", nullptr));
	terrain->SetScales(Vector(bytes.Float(), bytes.Float(), bytes.Float()));
	std::vector<CMapNode*> parents{terrain};
	std::vector<CMapNode*> nodes;
	std::vector<CMapTerrainLayerComposite*> composites;
	const int count = 1 + bytes.Byte() % 24;
	for (int i = 0; i < count && bytes.More(); ++i)
	{
		CMapNode* parent = parents[bytes.Byte() % parents.size()];
		switch (bytes.Byte() % 9)
		{
		case 0:
			parents.push_back(Make(doc, "CMapTerrainGroup", parent));
			nodes.push_back(parents.back());
			break;
		case 1:
		{
			auto* inputs = static_cast<CMapTerrainGroupInputs*>(Make(doc, "CMapTerrainGroupInputs", parent));
			for (int n = bytes.Byte() % 4; n > 0; --n)
				inputs->m_ExternalInputs.AddToTail(CUtlString(PickName(bytes)));
			if (CMapTerrainGroupBase* group = inputs->FindOwningGroup())
				group->SetInputsNeedRefresh();
			nodes.push_back(inputs);
			break;
		}
		case 2:
		{
			auto* outputs = static_cast<CMapTerrainGroupOutputs*>(Make(doc, "CMapTerrainGroupOutputs", parent));
			for (int n = bytes.Byte() % 4; n > 0; --n)
				outputs->m_InternalInputs[outputs->m_InternalInputs.AddToTail()].SetName(PickName(bytes));
			outputs->BindEntries();
			nodes.push_back(outputs);
			break;
		}
		case 3: nodes.push_back(Make(doc, "CMapTerrainFeature", parent)); break;
		case 4:
		{
			auto* layer = static_cast<CMapTerrainLayerPaintable*>(Make(doc, "CMapTerrainLayerPaintable", parent));
			layer->SetNumFloatsPerSample(1 + bytes.Byte() % 4);
			layer->SetResolution(1 + bytes.Byte() % 32, 1 + bytes.Byte() % 32);
			for (int n = bytes.Byte() % 4; n > 0; --n)
			{
				const int index = bytes.Byte() % (layer->GetSampleCount() + 1);
				const float values[4] = {bytes.Float(), bytes.Float(), bytes.Float(), bytes.Float()};
				layer->SetTexelValues(&index, 1, values);
			}
			nodes.push_back(layer);
			break;
		}
		case 5:
		{
			auto* layer = static_cast<CMapTerrainLayerComposite*>(Make(doc, "CMapTerrainLayerComposite", parent));
			layer->SetOutputFormat(int32(bytes.Byte() % 5));
			composites.push_back(layer);
			nodes.push_back(layer);
			break;
		}
		case 6:
		{
			auto* grass = static_cast<CMapTerrainGrass*>(Make(doc, "CMapTerrainGrass", parent));
			grass->SetMaterialName(PickName(bytes));
			nodes.push_back(grass);
			break;
		}
		case 7:
		{
			auto* ground = static_cast<CMapTerrainGround*>(Make(doc, "CMapTerrainGround", parent));
			ground->SetQuadSize(bytes.Float());
			nodes.push_back(ground);
			break;
		}
		default: nodes.push_back(Make(doc, "CMapTerrainElement", parent)); break;
		}
	}
	// Composite values of any kind under the names its material asks for and others.
	for (CMapTerrainLayerComposite* layer : composites)
	{
		KeyValues3& table = layer->GetShaderAttributes();
		for (int n = bytes.Byte() % 5; n > 0; --n)
			FuzzShaderValue(table.FindOrCreateMember(PickName(bytes)), bytes, nodes);
		layer->SyncInputsFromShaderAttributes();
	}
	// Wire every input to any node of the graph (or to none), so lookups may run around in cycles.
	for (CMapNode* node : nodes)
	{
		CUtlVector<CTerrainInput*> inputs;
		CollectInputs(static_cast<CMapTerrainElement*>(node), &inputs);
		for (CTerrainInput* input : inputs)
		{
			const uint8_t pick = bytes.Byte();
			const int32 id = pick % (nodes.size() + 1) == nodes.size() ? 0 : nodes[pick % (nodes.size() + 1)]->GetNodeID();
			input->SetSource(id, PickName(bytes));
		}
	}
}

// A stored size: mostly small; else refused ones (beyond the grid bound, negative, absurd). Sizes in between would
// make the loaded layer allocate grids too large to fuzz.
int32_t PickStoredSize(CFuzzBytes& bytes)
{
	const uint8_t kind = bytes.Byte();
	switch (kind & 7)
	{
	case 0: return kMaxTerrainGridCount + 1 + (kind >> 3);
	case 1: return -int32_t(kind >> 3);
	case 2: return bytes.Int() | int32_t(0x40000000);
	default: return int32_t(kind >> 3) % 40;
	}
}

void ReplaceAfter(std::string& text, size_t& at, const std::string& marker, const std::string& value)
{
	const size_t found = text.find(marker, at);
	if (found == std::string::npos)
		return;
	const size_t first = found + marker.size();
	const size_t last = text.find('"', first);
	if (last == std::string::npos)
		return;
	text.replace(first, last - first, value);
	at = first;
}

// The paintable layers of the saved text get stored sizes, channel counts and streams from the bytes: a valid stream
// of fuzzed floats of any length, or raw bytes.
std::string FuzzStoredLayers(std::string text, CFuzzBytes& bytes)
{
	const std::string floatsKey = "\"numFloatsPerSample\" \"int\" \"";
	for (size_t at = text.find(floatsKey); at != std::string::npos && bytes.More(); at = text.find(floatsKey, at + 1))
	{
		const uint8_t flags = bytes.Byte();
		if (flags & 1)
			ReplaceAfter(text, at, floatsKey, std::to_string(int(bytes.Byte() % 20) - 2));
		if (flags & 2)
			ReplaceAfter(text, at, "\"numSamplePointsX\" \"int\" \"", std::to_string(PickStoredSize(bytes)));
		if (flags & 4)
			ReplaceAfter(text, at, "\"numSamplePointsY\" \"int\" \"", std::to_string(PickStoredSize(bytes)));
		const std::string valuesKey = "\"compressedValues\" \"binary\" ";
		const size_t values = text.find(valuesKey, at);
		const size_t next = text.find(floatsKey, at + 1);
		if (!(flags & 8) || values == std::string::npos || (next != std::string::npos && values > next))
			continue;
		std::vector<uint8> stream;
		if (flags & 16)
		{
			std::vector<float> floats(bytes.Byte() * 4u);
			for (float& v : floats)
				v = bytes.Float();
			CUtlVector<uint8> packed;
			if (!floats.empty() && CompressPaintableSampleStream(floats.data(), int64(floats.size()), &packed))
				stream.assign(packed.Base(), packed.Base() + packed.Count());
		}
		else
		{
			for (int n = bytes.Byte(); n > 0; --n)
				stream.push_back(bytes.Byte());
		}
		static const char kHex[] = "0123456789ABCDEF";
		std::string hex = "\n";
		for (uint8 b : stream)
		{
			hex.push_back(kHex[b >> 4]);
			hex.push_back(kHex[b & 15]);
		}
		hex += "\n";
		size_t open = text.find('"', values + valuesKey.size());
		if (open != std::string::npos)
			ReplaceAfter(text, open, "\"", hex);
	}
	return text;
}

std::string ReadMasked(const std::string& path)
{
	std::string text = FuzzReadFile(path);
	const std::string marker = "\"elementid\" \"";
	for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
		text.replace(at + marker.size(), std::min<size_t>(36, text.size() - at - marker.size()), 36, '-');
	return text;
}

void CheckTerrain(CMapTerrain* terrain)
{
	CUtlVector<CMapTerrainElement*> elements;
	CollectTerrainElements(terrain, &elements, true);
	for (CMapTerrainElement* element : elements)
	{
		CUtlVector<const char*> names;
		element->GetOutputNames(&names);
		for (const char* name : names)
			element->FindOutput(name);
		CUtlVector<CTerrainInput*> inputs;
		CollectInputs(element, &inputs);
		for (CTerrainInput* input : inputs)
			input->GetSourceElement();
		// A loaded paintable layer holds the grid its stored sizes resolve to, or none beyond the bound.
		if (auto* layer = dynamic_cast<CMapTerrainLayerPaintable*>(element))
		{
			const int w = layer->GetNumSamplePointsX();
			const int h = layer->GetNumSamplePointsY();
			if (w < 0 || h < 0 || w > kMaxTerrainGridCount || h > kMaxTerrainGridCount || (w == 0) != (h == 0))
				std::abort();
			if (w > 0 && layer->GetBlocks().GetBlockCount() != (((w - 1) >> 6) + 1) * (((h - 1) >> 6) + 1))
				std::abort();
			if (layer->CDmElement::FindAttribute("compressedValues"))
				std::abort();
		}
	}
	// No renderer bound the loaded terrain: it lays out no grid blocks, whatever its size.
	if (terrain->GetGrid().GetBlockCount() != 0)
		std::abort();
}

// What the map build takes from the terrain, while the sizes keep it affordable: grass records and ground meshes.
void ExportTerrain(CMapTerrain* terrain)
{
	const Vector& size = terrain->GetScales();
	const int64_t tiles = int64_t(TerrainCountFromExtent(size.x, 256.0f)) * TerrainCountFromExtent(size.y, 256.0f);
	if (tiles <= 64)
	{
		CUtlVector<GrassTileBuildData_t*> records;
		terrain->BuildGrassData(&records);
		for (GrassTileBuildData_t* record : records)
		{
			if (!record || record->m_nSampleCount != kTerrainGrassTileSamples)
				std::abort();
			FreeGrassTileBuildData(record);
		}
	}
	CUtlVector<CMapNode*> grounds;
	terrain->CollectDescendants(&grounds, "CMapTerrainGround", 0, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* node : grounds)
	{
		auto* ground = static_cast<CMapTerrainGround*>(node);
		int32 quadsX = 0;
		int32 quadsY = 0;
		ground->GetQuadCounts(&quadsX, &quadsY);
		if (int64_t(quadsX) * quadsY > 64 * 64)
			continue;
		CMesh mesh;
		if (ground->BuildBuilderMesh(false, &mesh) &&
			mesh.m_nIndexCount != quadsX * quadsY * 6)
			std::abort();
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > 4096)
		return 0;
	static CFuzzCompositeMaterials s_Materials;
	static const bool s_bReady = [] {
		if (!StartFuzzFileSystem(QUARN_BIN_DIR))
			return false;
		CMapNodeFactory::Initialize();
		SetCompositeMaterialSource(&s_Materials);
		return true;
	}();
	if (!s_bReady)
		std::abort();
	CFuzzDataModel model;
	const std::string built = Folder() + "/built.zmap";
	const std::string first = Folder() + "/first.zmap";
	const std::string second = Folder() + "/second.zmap";
	CFuzzBytes bytes(data, size);
	{
		CMapDoc doc(nullptr, 3, 0);
		if (!doc.NewMap((Folder() + "/doc.zmap").c_str()))
			std::abort();
		BuildGraph(doc, bytes);
		GetMapFileManager().SaveMapFile(&doc, 1, built.c_str(), false);
	}
	const std::string stored = FuzzStoredLayers(FuzzReadFile(built), bytes);
	FuzzWriteFile(built, stored.data(), stored.size());
	{
		CMapDoc doc(nullptr, 3, 0);
		if (CMapDoc::LoadMap(&doc, built.c_str()) && doc.GetWorld())
		{
			doc.Activate(0);
			doc.FrameUpdate(1.0f, false, false);
			CUtlVector<CMapNode*> terrains;
			doc.GetWorld()->CollectDescendants(&terrains, "CMapTerrain", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
			for (CMapNode* terrain : terrains)
			{
				CUtlVector<TerrainUpdateRecord> records;
				static_cast<CMapTerrain*>(terrain)->UpdateTerrainElements(&records);
				CheckTerrain(static_cast<CMapTerrain*>(terrain));
				ExportTerrain(static_cast<CMapTerrain*>(terrain));
			}
			GetMapFileManager().SaveMapFile(&doc, 1, first.c_str(), false);
			GetMapFileManager().SaveMapFile(&doc, 1, second.c_str(), false);
			if (ReadMasked(first) != ReadMasked(second))
				std::abort();
		}
	}
	if (GetMapFileManager().GetOpenFileCount() != 0)
		std::abort();
	return 0;
}
