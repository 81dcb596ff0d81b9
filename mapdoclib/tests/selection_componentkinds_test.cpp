// What the vertex, edge and face selection sets differ in, one row each: the stored form's element type, name and
// handle attribute, the component list the stored handles are bound to on load, and the kind of an empty copy.
#include "mapmeshtestsupport.h"

#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/polyedgeselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/polyvertexselectionset.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct ComponentKindCase_t
{
	const char* m_pLabel;
	ISelectionSet* (*m_pNewSet)();
	uint32 m_nKind;
	int m_nElementType;
	const char* m_pDataElementType;
	const char* m_pDataElementName;
	const char* m_pComponentsName;
	int m_nBoxComponents;
	const void* (*m_pListOf)(const CMapMesh& mesh);
};

const ComponentKindCase_t s_Kinds[] = {
	{"vertices", []() -> ISelectionSet* { return new CPolyVertexSelectionSet; }, POLY_VERTEX_SELECTION_SET_KIND,
		SELECTION_ELEMENT_VERTICES, "CVertexSelectionSetDataElement", "vertexSelectionSetData", "vertices", 8,
		[](const CMapMesh& mesh) -> const void*
		{
			return &mesh.GetMesh().GetTopology().m_Vertices;
		}},
	{"edges", []() -> ISelectionSet* { return new CPolyEdgeSelectionSet; }, POLY_EDGE_SELECTION_SET_KIND,
		SELECTION_ELEMENT_EDGES, "CEdgeSelectionSetDataElement", "edgeSelectionSetData", "edges", 12,
		[](const CMapMesh& mesh) -> const void*
		{
			return &mesh.GetMesh().GetTopology().m_HalfEdges;
		}},
	{"faces", []() -> ISelectionSet* { return new CPolyFaceSelectionSet; }, POLY_FACE_SELECTION_SET_KIND,
		SELECTION_ELEMENT_FACES, "CFaceSelectionSetDataElement", "faceSelectionSetData", "faces", 6,
		[](const CMapMesh& mesh) -> const void*
		{
			return &mesh.GetMesh().GetTopology().m_Faces;
		}},
};

std::vector<std::string> AttributeNames(const CDmElement& element)
{
	std::vector<std::string> names;
	for (CDmAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->NextAttribute())
		names.emplace_back(attribute->GetName());
	return names;
}

// The component handle of item i of a set of any of the three kinds.
const ComponentHandleWithListPointer_t& ItemHandle(ISelectionSet& set, int i)
{
	if (auto* vertices = dynamic_cast<CPolyVertexSelectionSet*>(&set))
		return vertices->GetItem(i).m_hComponent;
	if (auto* edges = dynamic_cast<CPolyEdgeSelectionSet*>(&set))
		return edges->GetItem(i).m_hComponent;
	return dynamic_cast<CPolyFaceSelectionSet&>(set).GetItem(i).m_hComponent;
}
} // namespace

class SelectionComponentKindsTest : public MapMeshDocTest
{
};

TEST_F(SelectionComponentKindsTest, EachKindStoresLoadsAndCopiesAsItsOwn)
{
	NewDocument();
	CMapMesh* box = AddBox("box", Vector(0, 0, 0), Vector(1, 1, 1));
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(box);
	for (const ComponentKindCase_t& kind : s_Kinds)
	{
		SCOPED_TRACE(kind.m_pLabel);
		std::unique_ptr<ISelectionSet> set(kind.m_pNewSet());
		ASSERT_TRUE(set->SelectObjects(nodes, SELECTION_MODE_REPLACE));
		ASSERT_EQ(set->GetCount(), kind.m_nBoxComponents);
		EXPECT_EQ(uint32(*set->GetSelectionKind()), kind.m_nKind);
		EXPECT_EQ(set->GetElementType(), kind.m_nElementType);

		std::unique_ptr<ISelectionSet> copy(set->CreateEmptyCopy());
		ASSERT_NE(copy, nullptr);
		EXPECT_EQ(uint32(*copy->GetSelectionKind()), kind.m_nKind);
		EXPECT_EQ(copy->GetElementType(), kind.m_nElementType);
		EXPECT_TRUE(copy->IsEmpty());
		EXPECT_TRUE(copy->SelectFromSet(set.get(), SELECTION_MODE_REPLACE, 0));
		EXPECT_EQ(copy->GetCount(), kind.m_nBoxComponents);

		CSelectionSetDataElement* element = set->CreateDataElement(m_pDoc->GetFileId());
		ASSERT_NE(element, nullptr);
		EXPECT_STREQ(element->GetTypeString(), kind.m_pDataElementType);
		EXPECT_STREQ(element->GetName(), kind.m_pDataElementName);
		// One level below the selection-set element, as every kind's element is.
		EXPECT_EQ(element->GetInheritanceDepth(CSelectionSetDataElement::GetStaticTypeSymbol()), 1);
		EXPECT_TRUE(element->HasAttribute(kind.m_pComponentsName, AT_INT_ARRAY));
		EXPECT_TRUE(element->HasAttribute("meshes", AT_ELEMENT_ARRAY));
		// The handles are added first, then their meshes (the list holds the newest first).
		const std::vector<std::string> names = AttributeNames(*element);
		const auto components = std::find(names.begin(), names.end(), kind.m_pComponentsName);
		ASSERT_NE(components, names.end());
		ASSERT_NE(components, names.begin());
		EXPECT_EQ(components[-1], "meshes");

		std::unique_ptr<ISelectionSet> loaded(element->CreateSelectionSet());
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(uint32(*loaded->GetSelectionKind()), kind.m_nKind);
		ASSERT_EQ(loaded->GetCount(), kind.m_nBoxComponents);
		for (int i = 0; i < loaded->GetCount(); ++i)
		{
			EXPECT_EQ(ItemHandle(*loaded, i).m_nHandle, ItemHandle(*set, i).m_nHandle);
			EXPECT_EQ(ItemHandle(*loaded, i).m_pList, kind.m_pListOf(*box));
		}
	}
}

// A stored selection of components survives a save: the file carries each handle with its mesh, and the reloaded
// map gives back the same components of the reloaded mesh.
TEST_F(SelectionComponentKindsTest, EachKindOfStoredSetLoadsBackFromASavedMap)
{
	for (const ComponentKindCase_t& kind : s_Kinds)
	{
		SCOPED_TRACE(kind.m_pLabel);
		const std::string map = std::string("storedkind_") + kind.m_pLabel + ".zmap";
		NewDocument(map.c_str());
		CMapMesh* box = AddBox("box", Vector(0, 0, 0), Vector(1, 1, 1));
		CUtlVector<CMapNode*> nodes;
		nodes.AddToTail(box);
		std::unique_ptr<ISelectionSet> set(kind.m_pNewSet());
		ASSERT_TRUE(set->SelectObjects(nodes, SELECTION_MODE_REPLACE));
		ASSERT_EQ(set->GetCount(), kind.m_nBoxComponents);
		std::vector<uint32> saved;
		for (int i = 0; i < set->GetCount(); ++i)
			saved.push_back(ItemHandle(*set, i).m_nHandle);
		CSelectionSetManager* manager = m_pDoc->GetRootElement()->GetSelectionSetManager();
		ASSERT_NE(manager->CreateStoredSelectionSet("picked", set.get(), nullptr), nullptr);
		ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
		set.reset();
		m_pDoc.reset();
		GetMapFileManager().RemoveAllOpenFiles();

		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		ASSERT_TRUE(doc->LoadMap(MapPath(map.c_str()).c_str()));
		CMapSelectionSet* picked = doc->GetRootElement()->GetSelectionSetManager()->FindSelectionSet("picked", nullptr);
		ASSERT_NE(picked, nullptr);
		ISelectionSet* loaded = picked->GetSelectionData();
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(uint32(*loaded->GetSelectionKind()), kind.m_nKind);
		ASSERT_EQ(loaded->GetCount(), kind.m_nBoxComponents);
		CUtlVector<CMapNode*> owners;
		loaded->GetItemObjects(&owners);
		ASSERT_EQ(owners.Count(), kind.m_nBoxComponents);
		for (int i = 0; i < loaded->GetCount(); ++i)
		{
			ASSERT_NE(owners[i], nullptr);
			EXPECT_STREQ(owners[i]->GetName(), "box");
			EXPECT_EQ(ItemHandle(*loaded, i).m_nHandle, saved[size_t(i)]);
			EXPECT_EQ(ItemHandle(*loaded, i).m_pList, kind.m_pListOf(*static_cast<CMapMesh*>(owners[i]->AsMapMesh())));
		}
		doc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
	}
}
