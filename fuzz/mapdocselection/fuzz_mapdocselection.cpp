// Stored selection sets and hidden states from outside data. A fixed map of meshes gets its "rootSelectionSet" tree
// and its "visbility" manager written from the input: sets of every data-element kind, child lists that name
// ancestors, earlier sets or unknown ids, parallel arrays of unequal length, stale and foreign element references,
// repeated nodes. The map is loaded as keyvalues2 (or saved and loaded again as binary), every stored set's contents
// are selected whole, grown, described and written to a data element, names are made unique, and two saves in a row
// must be equal.
#include "../common/fuzzscratch.h"
#include "../dmx/dmxfuzzmodel.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/selectiondataelements.h>
#include <mapdoclib/selection/selectionset.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <plinth0/utlstring.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const std::string& Folder()
{
	static const std::string s_Folder = FuzzScratchFolder("mapdocselection");
	return s_Folder;
}


void WriteFile(const std::string& path, const std::string& bytes)
{
	if (FILE* file = std::fopen(path.c_str(), "wb"))
	{
		std::fwrite(bytes.data(), 1, bytes.size(), file);
		std::fclose(file);
	}
}

// The text with every element id replaced by the number of its first appearance.
std::string NumberIds(const std::string& text)
{
	std::map<std::string, int> numbers;
	std::string out;
	out.reserve(text.size());
	size_t at = 0;
	for (;;)
	{
		// Ids are the 36-character texts 8-4-4-4-12 in quotes.
		const size_t quote = text.find('"', at);
		if (quote == std::string::npos || quote + 38 > text.size())
			break;
		const bool id = text[quote + 37] == '"' && text[quote + 9] == '-' && text[quote + 14] == '-' &&
						text[quote + 19] == '-' && text[quote + 24] == '-';
		if (!id)
		{
			out.append(text, at, quote + 1 - at);
			at = quote + 1;
			continue;
		}
		out.append(text, at, quote + 1 - at);
		const auto inserted = numbers.emplace(text.substr(quote + 1, 36), int(numbers.size()));
		out += "#" + std::to_string(inserted.first->second);
		at = quote + 37;
	}
	out.append(text, at, std::string::npos);
	return out;
}

// The fixed map: the converter's selection map with its test nodes as groups, its sets and hidden states cut out
// (two markers stand in their place), and the ids of every element left in it.
struct BaseMap_t
{
	std::string m_Head, m_Middle, m_Tail;
	std::vector<std::string> m_Ids;
};

// Removes the block that starts with the line holding key (one tab deep) up to its closing "\t}" line.
size_t CutBlock(std::string& text, const std::string& key)
{
	const size_t start = text.find("\n\t\"" + key + "\"");
	const size_t end = start == std::string::npos ? start : text.find("\n\t}\n", start);
	if (end == std::string::npos)
		std::abort();
	text.erase(start + 1, end + 4 - (start + 1));
	return start + 1;
}

const BaseMap_t& BaseMap()
{
	static const BaseMap_t s_Base = [] {
		std::string text = FuzzReadFile(QUARN_BASE_MAP);
		if (text.empty())
			std::abort();
		const size_t marker = text.find("@BUILD@");
		if (marker != std::string::npos)
			text.replace(marker, 7, "0");
		for (size_t at = text.find("\"CMapTestNode\""); at != std::string::npos; at = text.find("\"CMapTestNode\"", at))
			text.replace(at, 14, "\"CMapGroup\"");
		const size_t visibility = CutBlock(text, "visbility");
		text.insert(visibility, "@VISIBILITY@");
		const size_t sets = CutBlock(text, "rootSelectionSet");
		text.insert(sets, "@SETS@");
		BaseMap_t base;
		const size_t v = text.find("@VISIBILITY@");
		const size_t s = text.find("@SETS@");
		const size_t first = std::min(v, s), second = std::max(v, s);
		base.m_Head = text.substr(0, first);
		base.m_Middle = text.substr(first + (first == v ? 12 : 6), second - first - (first == v ? 12 : 6));
		base.m_Tail = text.substr(second + (second == v ? 12 : 6));
		if (first != v)
			std::abort(); // the writer puts the visibility manager before the stored sets
		const std::string tag = "\"id\" \"elementid\" \"";
		for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
			base.m_Ids.push_back(text.substr(at + tag.size(), 36));
		return base;
	}();
	return s_Base;
}

class CReader
{
public:
	CReader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
	uint8_t Byte() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0; }
	int Below(int n) { return n > 0 ? Byte() % n : 0; }
	uint32_t U32()
	{
		uint32_t v = 0;
		for (int i = 0; i < 4; ++i)
			v = (v << 8) | Byte();
		return v;
	}
	bool Done() const { return m_nAt >= m_nSize; }

private:
	const uint8_t* m_pData;
	size_t m_nSize;
	size_t m_nAt = 0;
};

class CMapWriter
{
public:
	explicit CMapWriter(CReader& in) : m_In(in) {}

	std::string Visibility()
	{
		std::string out = "\t\"visbility\" \"CVisibilityMgr\"\n\t{\n\t\t\"id\" \"elementid\" "
						  "\"05000000-0000-0000-0000-000000000000\"\n\t\t\"nodes\" \"element_array\" \n\t\t[\n";
		const int nodes = m_In.Below(9), flags = m_In.Below(9);
		for (int i = 0; i < nodes; ++i)
			out += std::string(i ? ",\n" : "") + "\t\t\t\"element\" \"" + Reference() + "\"";
		out += "\n\t\t]\n\t\t\"hiddenFlags\" \"int_array\" \n\t\t[\n";
		for (int i = 0; i < flags; ++i)
			out += std::string(i ? ",\n" : "") + "\t\t\t\"" + std::to_string(int(m_In.Byte() % 9)) + "\"";
		out += "\n\t\t]\n\t}\n\n";
		return out;
	}

	std::string Sets()
	{
		const std::string root = NewId();
		std::string out = "\t\"rootSelectionSet\" \"CMapSelectionSet\"\n\t{\n\t\t\"id\" \"elementid\" \"" + root +
						  "\"\n\t\t\"children\" \"element_array\" \n\t\t[\n";
		out += Children(1);
		out += "\n\t\t]\n\t\t\"selectionSetName\" \"string\" \"\"\n\t\t\"selectionSetData\" \"element\" \"\"\n\t}\n\n";
		return out;
	}

	std::vector<std::string> m_Names;

private:
	std::string NewId()
	{
		char id[40];
		std::snprintf(id, sizeof(id), "%08x-0000-0000-0000-000000000000", 0x70000000u + m_nNextId++);
		m_SetIds.push_back(id);
		return id;
	}
	// A known element of the map (node, mesh data, camera, ...), a set made so far, an unknown id or none.
	std::string Reference()
	{
		const std::vector<std::string>& ids = BaseMap().m_Ids;
		switch (m_In.Below(8))
		{
		case 0:
			return "";
		case 1:
			return "7fffffff-0000-0000-0000-00000000dead";
		case 2:
			return m_SetIds.empty() ? "" : m_SetIds[m_In.Below(int(m_SetIds.size()))];
		default:
			return ids[m_In.Below(int(ids.size()))];
		}
	}
	std::string Name()
	{
		static const char* const s_Names[] = {"walls", "WALLS", "set", "set1", "set3", "set010", "set0x1", "set-2",
			"%s%n%d", "100%", "", "a b", "set99999999999", "x0"};
		std::string name;
		if (m_In.Below(4) == 0)
		{
			// Any printable text but the quote and the escape character.
			for (int n = m_In.Below(12); n > 0; --n)
			{
				const char c = char(32 + m_In.Below(95));
				name += c == '"' || c == '\\' ? '_' : c;
			}
		}
		else
			name = s_Names[m_In.Below(int(sizeof(s_Names) / sizeof(s_Names[0])))];
		m_Names.push_back(name);
		return name;
	}
	std::string Int()
	{
		switch (m_In.Below(4))
		{
		case 0:
			return std::to_string(m_In.Below(40));
		case 1:
			return std::to_string(m_In.Below(40) | (m_In.Below(4) << 22));
		case 2:
			return "-1";
		default:
			return std::to_string(int32_t(m_In.U32()));
		}
	}
	std::string Data(const std::string& indent)
	{
		static const char* const s_Kinds[] = {"CObjectSelectionSetDataElement", "CFaceSelectionSetDataElement",
			"CEdgeSelectionSetDataElement", "CVertexSelectionSetDataElement", "CSelectionSetDataElement"};
		static const char* const s_Items[] = {"selectedObjects", "faces", "edges", "vertices", ""};
		const int kind = m_In.Below(7);
		if (kind == 5)
			return "\"element\" \"\"";
		if (kind == 6)
			return "\"element\" \"" + Reference() + "\"";
		std::string out = std::string("\"") + s_Kinds[kind] + "\"\n" + indent + "{\n" + indent + "\t\"id\" \"elementid\" \"" +
						  NewId() + "\"\n";
		if (kind == 0)
		{
			out += indent + "\t\"selectedObjects\" \"element_array\" \n" + indent + "\t[\n";
			for (int i = 0, n = m_In.Below(7); i < n; ++i)
				out += std::string(i ? ",\n" : "") + indent + "\t\t\"element\" \"" + Reference() + "\"";
			out += "\n" + indent + "\t]\n";
		}
		else if (kind < 4)
		{
			out += indent + "\t\"" + s_Items[kind] + "\" \"int_array\" \n" + indent + "\t[\n";
			for (int i = 0, n = m_In.Below(9); i < n; ++i)
				out += std::string(i ? ",\n" : "") + indent + "\t\t\"" + Int() + "\"";
			out += "\n" + indent + "\t]\n" + indent + "\t\"meshes\" \"element_array\" \n" + indent + "\t[\n";
			for (int i = 0, n = m_In.Below(9); i < n; ++i)
				out += std::string(i ? ",\n" : "") + indent + "\t\t\"element\" \"" + Reference() + "\"";
			out += "\n" + indent + "\t]\n";
		}
		out += indent + "}\n";
		return out;
	}
	std::string Set(int depth)
	{
		const std::string indent(size_t(depth) * 2 + 1, '\t');
		std::string out = indent + "\"CMapSelectionSet\"\n" + indent + "{\n" + indent + "\t\"id\" \"elementid\" \"" +
						  NewId() + "\"\n" + indent + "\t\"children\" \"element_array\" \n" + indent + "\t[\n";
		out += Children(depth + 1);
		out += "\n" + indent + "\t]\n" + indent + "\t\"selectionSetName\" \"string\" \"" + Name() + "\"\n" + indent +
			   "\t\"selectionSetData\" " + Data(indent + "\t") + "\n" + indent + "}";
		return out;
	}
	std::string Children(int depth)
	{
		std::string out;
		const int count = depth > 3 || m_nSets > 12 ? 0 : m_In.Below(4);
		for (int i = 0; i < count && !m_In.Done(); ++i)
		{
			if (i)
				out += ",\n";
			if (m_In.Below(4) == 0)
				out += std::string(size_t(depth) * 2 + 1, '\t') + "\"element\" \"" + Reference() + "\"";
			else
			{
				++m_nSets;
				out += Set(depth);
			}
		}
		return out;
	}

	CReader& m_In;
	std::vector<std::string> m_SetIds;
	uint32_t m_nNextId = 0;
	int m_nSets = 0;
};

// Every stored set's contents worked on as a tool would, names made unique, then two saves that must be equal.
void Exercise(CMapDoc& doc, const std::vector<std::string>& names, CReader& in)
{
	CMapRootElement* root = doc.GetRootElement();
	if (!root)
		return;
	CSelectionSetManager* manager = root->GetSelectionSetManager();
	CUtlVector<CMapSelectionSet*> sets;
	manager->CollectAllSets(&sets);
	for (CMapSelectionSet* set : sets)
	{
		ISelectionSet* contents = set ? set->GetSelectionData() : nullptr;
		if (!contents)
			continue;
		contents->SelectAll();
		contents->GrowSelection();
		CUtlString text;
		contents->Describe(&text);
		if (CSelectionSetDataElement* element = contents->CreateDataElement(doc.GetFileId()))
			g_pDataModel->DestroyElement(element->GetHandle());
	}
	CUtlString unique;
	for (const std::string& name : names)
		manager->MakeUniqueName(name.c_str(), &unique);
	std::string raw;
	while (!in.Done() && raw.size() < 64)
		raw += char(in.Byte());
	manager->MakeUniqueName(raw.c_str(), &unique);

	const std::string first = Folder() + "/first.zmap", second = Folder() + "/second.zmap";
	std::remove(first.c_str());
	std::remove(second.c_str());
	GetMapFileManager().SaveMapFile(&doc, 1, first.c_str(), false);
	GetMapFileManager().SaveMapFile(&doc, 1, second.c_str(), false);
	// Elements written afresh by each save (stored-set data, mesh data) get new ids: ids compare by first use.
	if (NumberIds(FuzzReadFile(first)) != NumberIds(FuzzReadFile(second)))
		std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 14))
		return 0;
	static const bool s_bReady = [] {
		const char* modules[] = {QUARN_BIN_DIR};
		Plat_SetModuleSearchPaths(modules, 1);
		if (!g_pFullFileSystem)
			g_pFullFileSystem =
				static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		CMapNodeFactory::Initialize();
		BaseMap();
		return g_pFullFileSystem != nullptr;
	}();
	if (!s_bReady)
		std::abort();
	CFuzzDataModel model;

	CReader in(data + 1, size - 1);
	CMapWriter writer(in);
	const BaseMap_t& base = BaseMap();
	const std::string visibility = writer.Visibility();
	const std::string sets = writer.Sets();
	const std::string text = base.m_Head + visibility + base.m_Middle + sets + base.m_Tail;
	const std::string path = Folder() + "/in.zmap";
	WriteFile(path, text);

	// Binary maps: the loaded map saved in the binary encoding and loaded from there by a fresh document.
	const bool binary = (data[0] & 1) != 0;
	const std::string binaryPath = Folder() + "/in_binary.zmap";
	bool binaryWritten = false;
	{
		CMapDoc doc(nullptr, 3, 0);
		if (CMapDoc::LoadMap(&doc, path.c_str()))
		{
			if (binary)
				binaryWritten = GetMapFileManager().SaveMapFile(&doc, 0, binaryPath.c_str(), false) == MAP_FILE_SAVE_OK;
			else
				Exercise(doc, writer.m_Names, in);
		}
	}
	if (binaryWritten)
	{
		CMapDoc doc(nullptr, 3, 0);
		if (CMapDoc::LoadMap(&doc, binaryPath.c_str()))
			Exercise(doc, writer.m_Names, in);
	}
	if (GetMapFileManager().GetOpenFileCount() != 0)
		std::abort();
	return 0;
}
