// A terrain element graph built from the bytes: a terrain of any size (NaN and huge ones too), groups nested in any
// order, group-inputs nodes with names of any letter case, group-outputs entries and feature inputs wired to node ids
// of the graph (cycles included). The map is saved, loaded by a second document, which runs a frame and saves twice:
// both saves must be equal (element ids aside), every output lookup must end, and the grid must match the size rule.
#include "../common/fuzzfilesystem.h"
#include "../common/fuzzscratch.h"
#include "../dmx/dmxfuzzmodel.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraingroup.h>
#include <mapdoclib/terrain/terraininput.h>

#include <algorithm>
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
	float Float()
	{
		uint32_t bits = 0;
		for (int i = 0; i < 4; ++i)
			bits |= uint32_t(Byte()) << (8 * i);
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

const char* const kNames[] = {"Height", "height", "MASK", "Mask", "Tint", "Out", "", "A"};

const char* PickName(CFuzzBytes& bytes)
{
	return kNames[bytes.Byte() % (sizeof(kNames) / sizeof(kNames[0]))];
}

std::string ReadMasked(const std::string& path)
{
	std::string text = FuzzReadFile(path);
	const std::string marker = "\"elementid\" \"";
	for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
		text.replace(at + marker.size(), std::min<size_t>(36, text.size() - at - marker.size()), 36, '-');
	return text;
}

CMapNode* Make(CMapDoc& doc, const char* type, CMapNode* parent)
{
	CMapNode* node = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement(type, "e", doc.GetFileId()));
	if (!node)
		std::abort();
	doc.AddObject(node, parent);
	return node;
}

void BuildGraph(CMapDoc& doc, CFuzzBytes& bytes)
{
	CMapTerrain* terrain = static_cast<CMapTerrain*>(Make(doc, "CMapTerrain", nullptr));
	terrain->SetScales(Vector(bytes.Float(), bytes.Float(), bytes.Float()));
	std::vector<CMapNode*> parents{terrain};
	std::vector<CMapNode*> nodes;
	const int count = 1 + bytes.Byte() % 24;
	for (int i = 0; i < count && bytes.More(); ++i)
	{
		CMapNode* parent = parents[bytes.Byte() % parents.size()];
		switch (bytes.Byte() % 5)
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
		case 3:
			nodes.push_back(Make(doc, "CMapTerrainFeature", parent));
			break;
		default:
			nodes.push_back(Make(doc, "CMapTerrainElement", parent));
			break;
		}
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
	}
	const Vector& size = terrain->GetScales();
	const int32 countX = TerrainCountFromExtent(size.x, 1024.0f);
	const int32 countY = TerrainCountFromExtent(size.y, 1024.0f);
	const int64_t expected = countX > kMaxTerrainGridCount || countY > kMaxTerrainGridCount ? 0 : int64_t(countX) * countY;
	if (terrain->GetGrid().GetBlockCount() != expected)
		std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > 4096)
		return 0;
	static const bool s_bReady = [] {
		if (!StartFuzzFileSystem(QUARN_BIN_DIR))
			return false;
		CMapNodeFactory::Initialize();
		return true;
	}();
	if (!s_bReady)
		std::abort();
	CFuzzDataModel model;
	const std::string built = Folder() + "/built.zmap";
	const std::string first = Folder() + "/first.zmap";
	const std::string second = Folder() + "/second.zmap";
	{
		CFuzzBytes bytes(data, size);
		CMapDoc doc(nullptr, 3, 0);
		if (!doc.NewMap((Folder() + "/doc.zmap").c_str()))
			std::abort();
		BuildGraph(doc, bytes);
		GetMapFileManager().SaveMapFile(&doc, 1, built.c_str(), false);
	}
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
