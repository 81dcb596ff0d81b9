// Smart-prop nodes in a test document: definitions read from the fixture folder (tests/data/smartprop) through the
// node's definition library, nodes made through the class registry, and the document's procedural pass run on demand.
#pragma once

#include "mapdoctestsupport.h"

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropdefinitionlibrary.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <plinth0/strtools_text.h>
#include <smartprops/smartpropdefinition.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

// Definition texts from the fixture folder, with texts a test sets in memory taking precedence; counts reads.
class CSmartPropTestFiles final : public ISmartPropFileSource
{
public:
	static std::string FixturePath(const char* name)
	{
		return std::string(QUARN_TEST_SOURCE_DIR) + "/data/smartprop/" + name;
	}
	bool ReadFile(const char* path, CUtlString* text) override
	{
		++m_nReads;
		auto found = m_Memory.find(path ? path : "");
		if (found != m_Memory.end())
		{
			*text = found->second.c_str();
			return true;
		}
		// Fixtures are named by their file name under any folder of the definition's path.
		const char* slash = path ? std::strrchr(path, '/') : nullptr;
		std::ifstream in(FixturePath(slash ? slash + 1 : (path ? path : "")), std::ios::binary);
		if (!in)
			return false;
		std::stringstream content;
		content << in.rdbuf();
		*text = content.str().c_str();
		return true;
	}
	void Set(const char* path, const char* text) { m_Memory[path] = text; }

	std::map<std::string, std::string> m_Memory;
	int m_nReads = 0;
};

// The model names of an instance's parts in part order, each followed by ';'.
inline std::string SmartPropPartModelNames(const CMapSmartPropInstance* instance)
{
	std::string names;
	for (const SmartPropPart_t& part : instance->GetOutput().m_Parts)
		names += std::string(part.GetResourceName().GetName()) + ";";
	return names;
}

// A document with the smart-prop definition library installed (removed again on tear-down).
class SmartPropDocTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		m_pLibrary = std::make_unique<CMapSmartPropDefinitionLibrary>(&m_Files);
		SetMapSmartPropDefinitionSource(m_pLibrary.get());
	}
	void TearDown() override
	{
		// Nodes release their definitions through the library while the document goes.
		m_pDoc.reset();
		SetMapSmartPropDefinitionSource(nullptr);
		m_pLibrary.reset();
		MapDocTest::TearDown();
	}

	// Forgets every loaded definition (the next loads read the files again).
	void UseFreshDefinitionLibrary()
	{
		SetMapSmartPropDefinitionSource(nullptr);
		m_pLibrary = std::make_unique<CMapSmartPropDefinitionLibrary>(&m_Files);
		SetMapSmartPropDefinitionSource(m_pLibrary.get());
	}
	// A smart-prop node made through the class registry, named after a definition, added to the document.
	CMapSmartProp* AddSmartProp(const char* name, const char* definition, CMapNode* parent = nullptr)
	{
		const int index = CMapNodeFactory::FindClassIndex(MakeStringToken("CMapSmartProp"));
		const CMapClassInfo* info = index >= 0 ? CMapNodeFactory::GetClass(index) : nullptr;
		EXPECT_TRUE(info && Z_stricmp_fast(info->GetClassName(), "CMapSmartProp") == 0);
		if (!info)
			return nullptr;
		CMapNode* node = info->CreateNode(m_pDoc->GetFileId(), __FILE__, __LINE__);
		if (node)
			node->SetElementName(name);
		auto* smartProp = dynamic_cast<CMapSmartProp*>(node);
		EXPECT_NE(smartProp, nullptr);
		if (!smartProp)
			return nullptr;
		smartProp->SetSmartPropFilename(definition);
		m_pDoc->AddObject(smartProp, parent);
		return smartProp;
	}
	// Runs every queued procedural update of the document once.
	void RunProceduralPass() { CMapDoc::UpdateDirtyProceduralObjects(m_pDoc.get(), false); }
	// The stored per-placement parts of a node seen through a path, or null.
	const KeyValues3* StoredPartSet(CMapNode* node, const CMapInstancePath& path = CMapInstancePath())
	{
		CNodeInstanceDataStore* store = m_pDoc->GetNodeInstanceDataStore();
		const CNodeInstanceData* data = store ? store->Find(node, path) : nullptr;
		const KeyValues3* generic = data ? data->GetGenericData() : nullptr;
		return generic && generic->IsTable() ? const_cast<KeyValues3*>(generic)->FindMemberNoHint("smartPropPartSet") : nullptr;
	}

	CSmartPropTestFiles m_Files;
	std::unique_ptr<CMapSmartPropDefinitionLibrary> m_pLibrary;
};
