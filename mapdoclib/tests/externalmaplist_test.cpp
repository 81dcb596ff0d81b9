// The external-map list: invalid maps are dropped (and destroyed) before the others update; document collection.
#include <mapdoclib/document/externalmaplist.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Journal_t
{
	std::vector<std::string> m_Lines;
};

class CTestExternalMap : public CExternalMap
{
public:
	CTestExternalMap(Journal_t* journal, const char* name, bool valid, bool shown, CMapDoc* doc)
		: m_pJournal(journal), m_Name(name), m_bValid(valid), m_bShown(shown), m_pDoc(doc)
	{
	}
	~CTestExternalMap() override { m_pJournal->m_Lines.push_back("destroy " + m_Name); }
	bool IsValid() const override { return m_bValid; }
	bool IsShown() const override { return m_bShown; }
	void Update(float time, int flag) override
	{
		m_pJournal->m_Lines.push_back("update " + m_Name + " " + std::to_string(int(time)) + " " + std::to_string(flag));
	}
	CMapDoc* GetMapDoc() const override { return m_pDoc; }

	Journal_t* m_pJournal;
	std::string m_Name;
	bool m_bValid;
	bool m_bShown;
	CMapDoc* m_pDoc;
};
} // namespace

TEST(ExternalMapList, UpdateDropsInvalidMapsLastToFirstThenUpdatesTheRestInOrder)
{
	Journal_t journal;
	auto* docA = reinterpret_cast<CMapDoc*>(0x10);
	auto* docC = reinterpret_cast<CMapDoc*>(0x30);
	{
		ExternalMapList list;
		list.Add(new CTestExternalMap(&journal, "a", true, false, docA));
		list.Add(new CTestExternalMap(&journal, "b", false, true, nullptr));
		list.Add(new CTestExternalMap(&journal, "c", true, true, docC));
		list.Add(new CTestExternalMap(&journal, "d", false, true, nullptr));

		CUtlVector<CMapDoc*> docs;
		list.CollectDocuments(true, docs);
		EXPECT_EQ(docs.Count(), 3);

		list.Update(2.0f, 7);
		EXPECT_EQ(journal.m_Lines, (std::vector<std::string>{"destroy d", "destroy b", "update a 2 7", "update c 2 7"}));
		EXPECT_EQ(list.Count(), 2);

		docs.RemoveAll();
		list.CollectDocuments(false, docs);
		ASSERT_EQ(docs.Count(), 2);
		EXPECT_EQ(docs[0], docA);
		EXPECT_EQ(docs[1], docC);
		docs.RemoveAll();
		list.CollectDocuments(true, docs);
		ASSERT_EQ(docs.Count(), 1);
		EXPECT_EQ(docs[0], docC);
		journal.m_Lines.clear();
	}
	EXPECT_EQ(journal.m_Lines, (std::vector<std::string>{"destroy a", "destroy c"}));
}
