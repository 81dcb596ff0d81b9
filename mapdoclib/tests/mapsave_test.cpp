// A tree made in code, saved as keyvalues2 through the save hooks, compared with a stored file byte for byte, and
// loaded back.
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>
#include <dmxtestsupport/dmxtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>
#include <mapdoclib/nodes/mapnodereference.h>
#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/utlbuffer.h>
#include <toolrenderutils/bonepose.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>

namespace
{
// Takes a small tree of map nodes through a full round trip: build, save, compare, load and save
// again. The save hooks put temporary attributes on the nodes for the serializer and remove them
// afterwards, and the load hooks turn them back into node state. The comparison is byte for byte,
// so whatever could vary between runs is pinned: BuildTree sets reference ids and seeds, and Save
// renumbers the elements just before writing.
class MapSaveTest : public DmxTest
{
protected:
	static CMapNode* New(const char* type, const char* name)
	{
		return g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement(type, name));
	}

	// The tree: world > crate (test node, tinted, with node data) > {hidden (locked, hidden, bones), plain}.
	CMapWorld* BuildTree()
	{
		CMapWorld* world = static_cast<CMapWorld*>(New("CMapWorld", "world"));
		world->SetClassName("worldspawn", false);
		CMapNode::InitWorldIdentity(world, nullptr);
		// The world and its nodes get fixed seeds, and the nodes fixed reference ids too, because
		// these values would otherwise make the saved text differ from the stored file.
		world->SetRandomSeed(1);
		auto* crate = static_cast<CMapTestNode*>(New("CMapTestNode", "crate7"));
		crate->SetReferenceID(0x1001);
		crate->SetRandomSeed(2);
		crate->SetRenderColor(Color(10, 20, 30, 255));
		crate->m_IntArray.AddToTail(4);
		crate->m_IntArray.AddToTail(5);
		crate->SetOriginValue(Vector(1, 2, 3));
		KeyValues3 data;
		data.SetToEmptyTable();
		KeyValues3* markup = data.FindOrCreateMember("markupAttributes");
		markup->SetToEmptyTable();
		markup->SetMemberInt("weight", 3);
		CKV3TransferLoadContext context;
		// The node data enters through the node's own loader, which reads the context's current
		// value. The pop pairs with this push, while data is still alive.
		context.PushValue(&data);
		crate->LoadNodeDataKV3(&context);
		context.PopValue();
		world->AddChild(crate);

		auto* hidden = static_cast<CMapTestNode*>(New("CMapTestNode", "hidden"));
		hidden->SetReferenceID(0x1002);
		hidden->SetRandomSeed(3);
		hidden->SetForceHidden(true);
		hidden->SetTransformLocked(true);
		const char* names[] = {"root", "tip"};
		BoneTransform_t bones[2];
		bones[1].m_Values[0] = 8.0f;
		// The count covers both arrays, so names and bones must have the same length.
		hidden->SetBones(names, bones, 2);
		crate->AddChild(hidden);

		CMapNode* plain = New("MapNode", "plain");
		plain->SetReferenceID(0x1003);
		plain->SetRandomSeed(4);
		crate->AddChild(plain);
		return world;
	}

	// Gives every element reachable from root a counting id, in the order they are reached.
	static void AssignSequentialIds(CDmElement* root)
	{
		std::unordered_set<const CDmElement*> seen;
		CUtlVector<CDmElement*> queue;
		queue.AddToTail(root);
		seen.insert(root);
		uint32 counter = 0;
		// The queue grows while it is walked, so the loop uses an index and reads Count again each
		// time. New elements go to the end, which numbers the tree level by level.
		for (int i = 0; i < queue.Count(); ++i)
		{
			DmElementId_t id{};
			++counter;
			// The id starts as zeros and the counter fills its first four bytes. The root gets 1,
			// the first element reached from it 2, and so on.
			std::memcpy(&id, &counter, sizeof(counter));
			queue[i]->SetId(id);
			queue[i]->ForEachReference(TD_ALL, [&](CDmAttribute*, int, DmElementHandle_t h) {
				CDmElement* e = g_pDataModel->GetElement(h);
				// Null handles are skipped, and an element reached twice is queued once; without
				// that, a cycle of references would never end.
				if (e && seen.insert(e).second)
					queue.AddToTail(e);
			});
		}
	}

	static std::string Save(CMapWorld* world)
	{
		// This has to come before the numbering, so that elements the hook adds for the save also
		// get counting ids.
		world->PreSaveToFile();
		AssignSequentialIds(world);
		CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
		// A failed write is recorded without leaving the function, so PostSaveToFile still runs
		// and cleans the nodes.
		EXPECT_TRUE(g_pDmxFileIO->Serialize(buf, "keyvalues2", "dmx", world->GetHandle()));
		world->PostSaveToFile();
		return std::string(static_cast<const char*>(buf.Base()), buf.TellMaxPut());
	}

	static std::string Expected()
	{
		// Opened as binary so that line ends are not translated. A missing file gives empty text,
		// which fails the comparison.
		std::ifstream in(std::string(QUARN_TEST_SOURCE_DIR) + "/data/maptree.kv2", std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	static bool HasTemporaryAttribute(const CMapNode* node)
	{
		// Attributes that exist only during a save. The qualified call in the loop looks at the
		// element's own attributes through the base class.
		for (const char* name : {"nodeData", "bonePose", "tintColor", "IntArray"})
		{
			if (node->CDmElement::FindAttribute(name))
				return true;
		}
		return false;
	}
};
} // namespace

TEST_F(MapSaveTest, TreeSavesAsTheExpectedFileAndLoadsBackEqual)
{
	CMapWorld* world = BuildTree();
	const std::string saved = Save(world);
	// Setting this environment variable to a path writes the saved text there, which helps when
	// comparing it with the stored file by hand.
	if (const char* dump = std::getenv("MAPSAVE_DUMP"))
	{
		std::ofstream(dump, std::ios::binary) << saved;
	}
	EXPECT_EQ(saved, Expected());
	// Nothing temporary stays on the nodes after the save.
	CUtlVector<CMapNode*> nodes;
	world->CollectDescendants(&nodes, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);
	// Crate, hidden and plain; the world itself is not among its descendants.
	ASSERT_EQ(nodes.Count(), 3);
	for (CMapNode* node : nodes)
	{
		EXPECT_FALSE(HasTemporaryAttribute(node)) << node->GetName();
	}

	// Load it into a fresh model.
	world->DestroyElementTree(TD_ALL);
	CUtlBuffer in(saved.data(), static_cast<int>(saved.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	// The file carries the same counting ids that the first tree had, which is why that tree is
	// destroyed first. With CR_DELETE_NEW, an id that is still in use would cost the loaded
	// element.
	ASSERT_TRUE(g_pDmxFileIO->Unserialize(in, nullptr, "dmx", nullptr, "maptree.kv2", CR_DELETE_NEW, &hRoot, 0));
	CMapWorld* loaded = g_pDataModel->GetElement<CMapWorld>(hRoot);
	ASSERT_NE(loaded, nullptr);
	// Both steps come before the lookups and state checks below: the first takes the temporary
	// attributes off the loaded nodes.
	loaded->PostLoadFromFile();
	loaded->InitializeAfterLoad(nullptr);

	auto* crate = dynamic_cast<CMapTestNode*>(loaded->FindNodeByName("crate7"));
	ASSERT_NE(crate, nullptr);
	Color tint;
	crate->GetRenderColor(&tint);
	EXPECT_EQ(tint, Color(10, 20, 30, 255));
	ASSERT_EQ(crate->m_IntArray.Count(), 2);
	EXPECT_EQ(crate->m_IntArray[1], 5);
	EXPECT_EQ(crate->GetOriginValue(), Vector(1, 2, 3));
	ASSERT_NE(crate->GetMarkupAttributes(), nullptr);
	EXPECT_EQ(crate->GetMarkupAttributes()->GetMemberInt("weight"), 3);
	auto* hidden = dynamic_cast<CMapTestNode*>(loaded->FindNodeByReferenceID(0x1002));
	ASSERT_NE(hidden, nullptr);
	EXPECT_TRUE(hidden->IsForceHidden());
	EXPECT_TRUE(hidden->IsTransformLocked());
	ASSERT_NE(hidden->GetBonePose(), nullptr);
	EXPECT_EQ(hidden->GetBonePose()->GetBoneCount(), 2);
	// Finding the same node by reference id and by name shows that both survived the trip and
	// still belong together.
	EXPECT_EQ(loaded->FindNodeByReferenceID(0x1003), loaded->FindNodeByName("plain"));
	CUtlVector<CMapNode*> loadedNodes;
	loaded->CollectDescendants(&loadedNodes, nullptr, 0, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(loadedNodes.Count(), 3);
	for (CMapNode* node : loadedNodes)
	{
		// Loading has to consume the temporary attributes just as PostSaveToFile removes them
		// after a save.
		EXPECT_FALSE(HasTemporaryAttribute(node)) << node->GetName();
	}
	// Saved again it is the same file.
	EXPECT_EQ(Save(loaded), saved);
}
