// Loading a map into a document: what happens before the file is read.
#include "mapdoctestsupport.h"

#include <datamodel/dmelementframework.h>
#include <mapdoclib/document/mapdoc.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Notes, each time the element framework resolves its changes, whether the watched document was loading then and
// whether it had its map yet.
class CResolveWatcher final : public IDmElementFrameworkListener
{
public:
	explicit CResolveWatcher(const CMapDoc* doc) : m_pDoc(doc) {}
	void OnChangesResolved() override
	{
		m_Resolves.push_back(Resolve_t{m_pDoc->IsLoading(), m_pDoc->GetRootElement() != nullptr});
	}

	struct Resolve_t
	{
		bool m_bLoading;
		bool m_bHasMap;
	};
	const CMapDoc* m_pDoc;
	std::vector<Resolve_t> m_Resolves;
};
} // namespace

TEST_F(MapDocTest, PendingFrameworkChangesAreResolvedBeforeTheFileIsRead)
{
	NewDocument("stored.zmap");
	const std::string path = MapPath("stored.zmap");
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	m_pDoc.reset();
	ASSERT_NE(g_pDmElementFramework, nullptr);
	ASSERT_EQ(g_pDmElementFramework->GetPhase(), DM_PHASE_EDITING);

	// An edit made before the load is still pending in the framework.
	CDmElement* pending = NewElement("DmElement", "pending");
	pending->SetValue<int>("value", 1);

	CMapDoc doc(nullptr, 3, 0);
	CResolveWatcher watcher(&doc);
	g_pDmElementFramework->AddListener(&watcher);
	const bool loaded = doc.LoadMap(path.c_str());
	g_pDmElementFramework->RemoveListener(&watcher);
	ASSERT_TRUE(loaded);

	ASSERT_FALSE(watcher.m_Resolves.empty());
	EXPECT_TRUE(watcher.m_Resolves.front().m_bLoading);
	EXPECT_FALSE(watcher.m_Resolves.front().m_bHasMap) << "resolved before the map arrived";
	EXPECT_EQ(g_pDmElementFramework->GetPhase(), DM_PHASE_EDITING);
	const CUtlVector<DmElementHandle_t>& changed = g_pDmElementFramework->GetChangedElements();
	for (DmElementHandle_t handle : changed)
		EXPECT_NE(handle, pending->GetHandle()) << "the edit from before the load is no longer pending";
}
