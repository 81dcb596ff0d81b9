// The map root element and the stored cameras: defaults, owned sub-elements, the repair after a load and the
// destruction event.
#include "mapfiletestsupport.h"

#include <mapdoclib/document/mapfileevents.h>
#include <mapdoclib/nodes/mapworld.h>
#include <toolutils2/tooleventdispatcher.h>

#include <gtest/gtest.h>

namespace
{
// Checks the root element of a map file through its whole life. NewRoot creates one in its own
// file, and the tests look at the sub-elements made along with it, the refusal of wrongly typed
// handles, what PostLoad rebuilds, and how it is destroyed. Destruction posts an event through a
// dispatcher and then releases two histories, both made and freed through hooks that are global to
// the process. A test that replaces those hooks or the event route must therefore put the old ones
// back.
class MapRootElementTest : public MapFileTest
{
protected:
	// The file id comes from the name, so roots with different names live in different files.
	CMapRootElement* NewRoot(const char* name = "root")
	{
		const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId(name);
		return g_pDataModel->GetElement<CMapRootElement>(g_pDataModel->CreateElement("CMapRootElement", name, file));
	}
};
} // namespace

TEST_F(MapRootElementTest, ANewRootHasItsDefaultsAndSixOwnedSubElements)
{
	CMapRootElement* root = NewRoot();
	ASSERT_NE(root, nullptr);
	EXPECT_FALSE(root->GetValue<bool>("isprefab"));
	EXPECT_EQ(root->GetValue<int>("editorbuild"), 0);
	EXPECT_EQ(root->GetValue<int>("editorversion"), 0);
	EXPECT_EQ(root->GetOwnerReference(), nullptr);

	// Pairs of attribute name and element class. The names are looked up exactly as spelled here.
	const char* const owned[][2] = {{"defaultcamera", "CStoredCamera"}, {"3dcameras", "CStoredCameras"},
		{"world", "CMapWorld"}, {"visbility", "CVisibilityMgr"}, {"mapVariables", "CMapVariableSet"},
		{"rootSelectionSet", "CMapSelectionSet"}};
	for (const auto& row : owned)
	{
		CDmElement* element = root->GetElementOf(row[0]);
		ASSERT_NE(element, nullptr) << row[0];
		// Classes without an element class yet make plain elements.
		if (g_pDataModel->HasElementFactory(row[1]))
		{
			// The type is compared only when a factory for the class is registered, since a plain
			// element would report another type.
			EXPECT_STREQ(element->GetTypeString(), row[1]);
		}
		EXPECT_EQ(element->GetFileId(), root->GetFileId()) << row[0];
		// The flag is needed on each of the six attributes, so that copying the root also copies
		// what it owns.
		EXPECT_TRUE(root->FindAttribute(row[0])->GetFlags() & FATTRIB_MUSTCOPY) << row[0];
	}
	EXPECT_NE(dynamic_cast<CMapWorld*>(root->GetWorldElement()), nullptr);

	auto* camera = dynamic_cast<CStoredCamera*>(root->GetElementOf("defaultcamera"));
	ASSERT_NE(camera, nullptr);
	EXPECT_EQ(camera->GetValue<Vector>("position"), Vector(0, -1000, 1000));
	EXPECT_EQ(camera->GetValue<Vector>("lookat"), Vector(0, 0, 0));
	auto* cameras = dynamic_cast<CStoredCameras*>(root->GetElementOf("3dcameras"));
	ASSERT_NE(cameras, nullptr);
	// With no cameras stored, -1 is an index that cannot match an entry.
	EXPECT_EQ(cameras->GetValue<int>("activecamera"), -1);
	EXPECT_EQ(cameras->m_Cameras.Count(), 0);
}

TEST_F(MapRootElementTest, TypedAttributesRefuseElementsOfAnotherClass)
{
	CMapRootElement* root = NewRoot();
	CDmElement* stranger = NewElement("DmElement", "stranger", root->GetFileId());
	const DmElementHandle_t before = root->m_hDefaultCamera;
	// The handle is valid but names a DmElement, not a stored camera. SetValue leaves the old
	// handle in place, so code that reads the attribute can count on its class.
	root->FindAttribute("defaultcamera")->SetValue(stranger->GetHandle());
	EXPECT_EQ(root->m_hDefaultCamera, before);
}

TEST_F(MapRootElementTest, PostLoadRepairsThreeAttributesOnly)
{
	CMapRootElement* root = NewRoot();
	// Clears five of the six owned attributes; world is left alone.
	for (const char* name : {"defaultcamera", "mapVariables", "visbility", "3dcameras", "rootSelectionSet"})
		root->FindAttribute(name)->SetValue(DMELEMENT_HANDLE_INVALID);
	root->PostLoad();
	for (const char* name : {"defaultcamera", "mapVariables", "visbility"})
	{
		CDmElement* element = root->GetElementOf(name);
		ASSERT_NE(element, nullptr) << name;
		// A rebuilt element is named after its attribute and placed in the root's file.
		EXPECT_STREQ(element->GetName(), name);
		EXPECT_EQ(element->GetFileId(), root->GetFileId());
	}
	// These two stay null, so code that runs after a load has to be ready for that.
	EXPECT_EQ(root->GetElementOf("3dcameras"), nullptr);
	EXPECT_EQ(root->GetElementOf("rootSelectionSet"), nullptr);
}

TEST_F(MapRootElementTest, DestructionPostsItsEventBeforeTheHistoriesGo)
{
	struct Seen_t
	{
		CMapRootElement* m_pRoot = nullptr;
		// Starts at -1 so that an event that never came differs from one that came when no history
		// was left.
		int m_nHistoriesAlive = -1;
	};
	// Static, because the hook lambdas capture nothing and still have to reach the counter.
	static int s_nLiveHistories = 0;
	MapRootHistoryHooks_t hooks;
	hooks.m_pfnCreate = [](int) {
		++s_nLiveHistories;
		// The histories are only counted, so a heap int stands in for each one; the destroy hook
		// casts back to int before deleting, to match this new.
		return reinterpret_cast<CHistory*>(new int(0));
	};
	hooks.m_pfnDestroy = [](CHistory* history) {
		--s_nLiveHistories;
		delete reinterpret_cast<int*>(history);
	};
	// The document library's own hooks and route come back however the test ends, for the tests that run after it.
	struct RestoreHooks_t
	{
		// Holds the hooks that SetMapRootHistoryHooks returned when the new ones were set.
		MapRootHistoryHooks_t m_Hooks;
		MapFileEventRoute_t m_Route;
		// A destructor also runs when a failed ASSERT leaves the test early, which a call at the
		// end of the test would not.
		~RestoreHooks_t()
		{
			SetMapFileEventDispatcher(m_Route.m_pDispatcher, m_Route.m_pSuppression);
			SetMapRootHistoryHooks(m_Hooks);
		}
	} restore{SetMapRootHistoryHooks(hooks), {}};

	CToolEventDispatcher dispatcher;
	int suppression = 0;
	// The call returns the route it replaces, which is stored for the destructor.
	restore.m_Route = SetMapFileEventDispatcher(&dispatcher, &suppression);
	Seen_t seen;
	dispatcher.AddListener<EventMapRootElementDestroyed_t>(
		[](void* context, const EventMapRootElementDestroyed_t* event) {
			auto* out = static_cast<Seen_t*>(context);
			out->m_pRoot = event->m_pRootElement;
			out->m_nHistoriesAlive = s_nLiveHistories;
		},
		&seen);

	CMapRootElement* root = NewRoot();
	ASSERT_NE(root->GetPrimaryHistory(), nullptr);
	ASSERT_NE(root->GetPartnerHistory(), nullptr);
	EXPECT_EQ(s_nLiveHistories, 2);
	g_pDataModel->DestroyElement(root->GetHandle());
	// The root is gone by now; the pointer is only compared, not followed.
	EXPECT_EQ(seen.m_pRoot, root);
	// Two histories alive during the event and none afterwards prove the order: the event is
	// posted first, so a listener can still use them.
	EXPECT_EQ(seen.m_nHistoriesAlive, 2);
	EXPECT_EQ(s_nLiveHistories, 0);

	// A suppressed dispatcher posts nothing.
	seen = Seen_t();
	// The route holds a pointer to this counter, so changing it takes effect without setting the
	// route again.
	suppression = 1;
	root = NewRoot("second");
	g_pDataModel->DestroyElement(root->GetHandle());
	EXPECT_EQ(seen.m_pRoot, nullptr);
}
