// The manifest instance: an entity under its own type, with its kind answers and the manifest link.
#include "entitytestsupport.h"

#include <mapdoclib/transform/manifestinstance.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
class ManifestInstanceTest : public EntityNodeTest
{
protected:
	// Both entity types get the same keys and origin from here, which is what makes their exported
	// texts comparable.
	template <typename T>
	T* AddEntityOf(const char* className)
	{
		T* entity = T::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		EXPECT_NE(entity, nullptr);
		m_pDoc->AddObject(entity, nullptr);
		entity->SetKeyValue("classname", className);
		entity->SetKeyValue("targetname", "guard");
		entity->SetKeyValue("note", "keep me");
		entity->SetOrigin(Vector(1, 2, 3));
		return entity;
	}
	// The block is allocated with new and given back through deleteThis, the way KeyValues are
	// freed. The string is built from the written length, so it does not rely on a terminator in
	// the buffer.
	static std::string ExportText(CMapNode* entity)
	{
		KeyValues* block = new KeyValues("entity");
		EXPECT_TRUE(entity->WriteKeyValues(block));
		CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
		block->RecursiveSaveToFile(buf, 0);
		block->deleteThis();
		return std::string(static_cast<const char*>(buf.Base()), buf.TellMaxPut());
	}
};

struct KindCase_t
{
	const char* m_pszName;
	bool m_bKind;
};
} // namespace

TEST_F(ManifestInstanceTest, ItWritesTheKeysOfAnEntityWithTheSameKeys)
{
	CManifestInstance* manifest = AddEntityOf<CManifestInstance>("npc_soldier");
	CMapEntity* entity = AddEntityOf<CMapEntity>("npc_soldier");
	const std::string text = ExportText(manifest);
	// Finding the class name first rules out that the two exports are equal merely because both
	// are empty.
	EXPECT_NE(text.find("\"classname\"\t\t\"npc_soldier\""), std::string::npos) << text;
	EXPECT_EQ(text, ExportText(entity));
	EXPECT_STREQ(manifest->GetClassNameText(), "npc_soldier");
}

TEST_F(ManifestInstanceTest, ALoadedElementComesBackAsAManifestInstanceWithItsKeys)
{
	CManifestInstance* manifest = AddEntityOf<CManifestInstance>("npc_soldier");
	const std::string saved = SaveText(manifest);
	EXPECT_NE(saved.find("\"CManifestInstance\""), std::string::npos);

	// The saved text carries the type name, so loading must rebuild the derived type; a plain
	// entity would make this cast null.
	auto* loaded = dynamic_cast<CManifestInstance*>(LoadText(saved));
	ASSERT_NE(loaded, nullptr);
	EXPECT_STREQ(loaded->GetKeyValue("note"), "keep me");
	EXPECT_STREQ(loaded->GetKeyValue("targetname"), "guard");
	EXPECT_EQ(loaded->GetManifestEntry(), nullptr);
	// The test disposes of the loaded element itself, through the data model and its handle.
	g_pDataModel->DestroyElement(loaded->GetHandle());
}

TEST_F(ManifestInstanceTest, KindAndTypeAnswersCoverTheEntityClassesOnly)
{
	CManifestInstance* manifest = AddEntityOf<CManifestInstance>("info_target");
	// The lookup by name ignores case and accepts the entity classes up the chain, but stops short
	// of CMapNode, though that is a base too. An unrelated class, an empty name and null all give
	// false.
	const KindCase_t cases[] = {
		{"CManifestInstance", true}, {"CMapEntity", true},   {"cmapentity", true},  {"CMAPGAMEDATANODE", true},
		{"CMapEntityIONode", true},  {"CMapPath", false},    {"CMapNode", false},   {"", false},
	};
	for (const KindCase_t& c : cases)
		EXPECT_EQ(manifest->IsKindOfMapClassByName(c.m_pszName), c.m_bKind) << c.m_pszName;
	// This variant compares with case, unlike the one by name.
	EXPECT_TRUE(manifest->IsKindOfMapClass("CMapEntity"));
	EXPECT_FALSE(manifest->IsKindOfMapClass("cmapentity"));
	EXPECT_FALSE(manifest->IsKindOfMapClass("CMapNode"));
	EXPECT_FALSE(manifest->IsKindOfMapClassByName(nullptr));
	EXPECT_TRUE(manifest->IsMapClass("CManifestInstance"));
	// IsMapClass asks for the exact class, so a base class does not count.
	EXPECT_FALSE(manifest->IsMapClass("CMapEntity"));
	EXPECT_STREQ(manifest->GetMapClassName(), "CManifestInstance");

	EXPECT_EQ(manifest->GetInheritanceDepth(CManifestInstance::GetStaticTypeSymbol()), 0);
	EXPECT_EQ(manifest->GetInheritanceDepth(CMapEntity::GetStaticTypeSymbol()), 1);
	EXPECT_TRUE(manifest->IsA(CMapGameDataNode::GetStaticTypeSymbol()));
	// The type symbols follow the full inheritance, so IsA confirms CMapNode where the kind
	// question denies it.
	EXPECT_TRUE(manifest->IsA(CMapNode::GetStaticTypeSymbol()));

	const CMapClassInfo& info = CManifestInstance::GetClassInfo();
	EXPECT_STREQ(info.GetClassName(), "CManifestInstance");
	EXPECT_STREQ(info.GetBaseClassName(), "CMapEntity");
	EXPECT_STREQ(info.GetDisplayName(), "");
	// The addresses are compared: the instance must hand out the one static class record, not a
	// copy.
	EXPECT_EQ(manifest->GetMapClassInfoForDisplay(), &info);

	// The base node takes part in selection actions; a manifest instance does not.
	EXPECT_TRUE(static_cast<CMapNode*>(AddEntityOf<CMapEntity>("info_target"))->IsEligibleForSelectionAction());
	EXPECT_FALSE(manifest->IsEligibleForSelectionAction());
}

TEST_F(ManifestInstanceTest, TheManifestEntryIsUsableOnlyWhenLinkedEnabledAndNotExcluded)
{
	CManifestInstance* manifest = AddEntityOf<CManifestInstance>("info_target");
	EXPECT_FALSE(manifest->IsManifestEntryUsable());

	struct EntryCase_t
	{
		ManifestEntry_t m_Entry;
		bool m_bUsable;
	};
	// Only the first row is usable, and each of the others changes a single field of it, so each
	// condition is shown to block on its own.
	const EntryCase_t cases[] = {
		{{false, false, true}, true},
		{{true, false, true}, false},
		{{false, true, true}, false},
		{{false, false, false}, false},
	};
	for (const EntryCase_t& c : cases)
	{
		// The loop variable is a reference, so the address handed over is that of the array
		// element, which stays valid for the rest of the test.
		manifest->SetManifestEntry(&c.m_Entry);
		EXPECT_EQ(manifest->IsManifestEntryUsable(), c.m_bUsable);
	}
	// Null unlinks the entry and brings back the unusable state the instance started in.
	manifest->SetManifestEntry(nullptr);
	EXPECT_FALSE(manifest->IsManifestEntryUsable());
}
