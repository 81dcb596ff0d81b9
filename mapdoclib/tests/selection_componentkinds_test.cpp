// What the vertex, edge and face selection sets differ in, one row each: the stored form's element type, name and
// handle attribute, the component list the stored handles are bound to on load, and the kind of an empty copy.
#include "mapmeshtestsupport.h"

#include <datamodel/dmarrayattributeop.h>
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

// A damaged stored form (handles past the end of the mesh, a stale serial, a mesh entry that names nothing) loads
// without checking the handles; every query and edit of the loaded set then treats the dead handles as naming
// nothing, and dropping the invalid items leaves the one live component.
TEST_F(SelectionComponentKindsTest, DamagedStoredHandlesNameNothingUntilDropped)
{
	NewDocument();
	CMapMesh* box = AddBox("box", Vector(0, 0, 0), Vector(1, 1, 1));
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(box);
	for (const ComponentKindCase_t& kind : s_Kinds)
	{
		SCOPED_TRACE(kind.m_pLabel);
		std::unique_ptr<ISelectionSet> all(kind.m_pNewSet());
		ASSERT_TRUE(all->SelectObjects(nodes, SELECTION_MODE_REPLACE));
		const ComponentHandleWithListPointer_t live = ItemHandle(*all, 0);
		const ComponentHandleWithListPointer_t other = ItemHandle(*all, 1);
		std::unique_ptr<ISelectionSet> one(kind.m_pNewSet());
		ASSERT_TRUE(one->SelectFromSet(all.get(), SELECTION_MODE_REPLACE, 0));
		while (one->GetCount() > 1)
			one->RemoveLast();
		ASSERT_EQ(ItemHandle(*one, 0).m_nHandle, live.m_nHandle);

		CSelectionSetDataElement* element = one->CreateDataElement(m_pDoc->GetFileId());
		ASSERT_NE(element, nullptr);
		CDmArrayAttributeOp<int> components(element->FindAttribute(kind.m_pComponentsName));
		CDmArrayAttributeOp<DmElementHandle_t> meshes(element->FindAttribute("meshes"));
		const uint32 staleSerial = (other.m_nHandle & 0x3FFFFFu) | (((other.m_nHandle >> 22) + 1u) & 0x3FFu) << 22;
		for (uint32 value : {0x3FFFFFu, 0x3FFFFEu | (1u << 22), staleSerial, 0xFFFFFFFFu})
		{
			components.InsertBefore(components.Count(), int(value));
			meshes.InsertBefore(meshes.Count(), box->GetHandle());
		}
		components.InsertBefore(components.Count(), int(live.m_nHandle));
		meshes.InsertBefore(meshes.Count(), DMELEMENT_HANDLE_INVALID);
		ASSERT_EQ(meshes.Count(), components.Count());

		std::unique_ptr<ISelectionSet> loaded(element->CreateSelectionSet());
		ASSERT_NE(loaded, nullptr);
		// The entry without a mesh is skipped and the second handle of slot 0x3FFFFF is the same item as the first;
		// the handles themselves are not tested.
		const std::vector<uint32> expected = {live.m_nHandle, 0x3FFFFFu, 0x3FFFFEu | (1u << 22), staleSerial};
		std::vector<uint32> read;
		for (int i = 0; i < loaded->GetCount(); ++i)
			read.push_back(ItemHandle(*loaded, i).m_nHandle);
		ASSERT_EQ(read, expected);

		CUtlString text;
		loaded->Describe(&text);
		loaded->RecomputeBounds();
		one->RecomputeBounds();
		const BoundingBox_t* box5 = loaded->GetCachedBounds();
		const BoundingBox_t* box1 = one->GetCachedBounds();
		ASSERT_NE(box5, nullptr);
		ASSERT_NE(box1, nullptr);
		EXPECT_EQ(box5->m_vMinBounds, box1->m_vMinBounds);
		EXPECT_EQ(box5->m_vMaxBounds, box1->m_vMaxBounds);
		Vector pivot5, pivot1;
		loaded->GetDefaultPivot(&pivot5);
		one->GetDefaultPivot(&pivot1);
		EXPECT_EQ(pivot5, pivot1);
		for (int i = 0; i < loaded->GetCount(); ++i)
		{
			Vector position;
			loaded->GetItemPosition(i, &position);
			BoundingBox_t world, local;
			loaded->GetItemWorldBounds(i, &world);
			loaded->GetItemLocalBounds(i, &local);
		}
		VMatrix frame;
		loaded->GetLocalFrame(&frame);
		CUtlVector<IUndoable*> undoables;
		loaded->GetUndoableObjects(&undoables);
		ITransformationBaseline* baseline = loaded->CreateTransformationBaseline();
		loaded->RestoreTransformationBaseline(baseline);
		delete baseline;

		// The walks over the mesh step from the live component only: after them, the damaged set without its dead
		// handles holds what the same walk gives from the live component alone. (The stale serial is left out here:
		// items are keyed by slot, so it stands for slot 1 and keeps the walks from adding that slot's component.)
		const struct
		{
			const char* m_pName;
			void (*m_pWalk)(ISelectionSet& set);
		} walks[] = {
			{"grow", [](ISelectionSet& set) { set.GrowSelection(); }},
			{"grow, shrink", [](ISelectionSet& set) { set.GrowSelection(); set.ShrinkSelection(); }},
			{"loop", [](ISelectionSet& set) { set.SelectLoop(SELECTION_MODE_ADD); }},
			{"next in loop", [](ISelectionSet& set) { set.SelectNextInLoop(); }},
			{"invert", [](ISelectionSet& set) { set.InvertSelection(); }},
		};
		auto sortedHandles = [](ISelectionSet& set) {
			std::vector<uint32> out;
			for (int i = 0; i < set.GetCount(); ++i)
				out.push_back(ItemHandle(set, i).m_nHandle);
			std::sort(out.begin(), out.end());
			return out;
		};
		for (const auto& walk : walks)
		{
			SCOPED_TRACE(walk.m_pName);
			std::unique_ptr<ISelectionSet> damaged(loaded->CreateEmptyCopy());
			damaged->SelectFromSet(loaded.get(), SELECTION_MODE_REPLACE, SELECTION_FLAG_SKIP_VALIDITY);
			damaged->RemoveLast();
			ASSERT_EQ(damaged->GetCount(), 3);
			ASSERT_EQ(ItemHandle(*damaged, 2).m_nHandle, 0x3FFFFEu | (1u << 22));
			walk.m_pWalk(*damaged);
			damaged->RemoveInvalidItems();
			std::unique_ptr<ISelectionSet> clean(one->CreateEmptyCopy());
			clean->SelectFromSet(one.get(), SELECTION_MODE_REPLACE, 0);
			walk.m_pWalk(*clean);
			EXPECT_EQ(sortedHandles(*damaged), sortedHandles(*clean));
		}

		loaded->RemoveInvalidItems();
		ASSERT_EQ(loaded->GetCount(), 1);
		EXPECT_EQ(ItemHandle(*loaded, 0).m_nHandle, live.m_nHandle);
	}
}
