#include "dmtestfixture.h"

#include <datamodel/dmarrayattributeop.h>

#include <algorithm>
#include <cstring>
#include <string>

TEST_F(DataModelTest, SlashesAndBackslashesNameOneFile)
{
	const DmFileHandle_t a = g_pDataModel->FindOrCreateFileId("/tmp/maps/a.dmx");
	const DmFileHandle_t b = g_pDataModel->FindOrCreateFileId("\\tmp\\maps/a.dmx");
	EXPECT_EQ(a, b);
	EXPECT_STREQ("\\tmp\\maps\\a.dmx", g_pDataModel->GetFileName(a));
	EXPECT_EQ(DMFILEID_INVALID, g_pDataModel->FindOrCreateFileId(""));
	EXPECT_EQ(DMFILEID_INVALID, g_pDataModel->FindFileId("/never/interned/name.dmx"));
}

TEST_F(DataModelTest, LongNamesThatDifferOnlyPastAThousandCharactersNameTwoFiles)
{
	// Absolute and relative (which the current folder makes longer still), as a caller numbering copies of one long
	// path names them: each numbered name must be a file of its own.
	for (const std::string& stem : {std::string("/tmp/") + std::string(1100, 'x'), std::string(1100, 'y')})
	{
		const DmFileHandle_t first = g_pDataModel->FindOrCreateFileId((stem + "0").c_str());
		EXPECT_EQ(DMFILEID_INVALID, g_pDataModel->FindFileId((stem + "1").c_str()));
		const DmFileHandle_t second = g_pDataModel->FindOrCreateFileId((stem + "1").c_str());
		EXPECT_NE(first, second);
		EXPECT_EQ(first, g_pDataModel->FindFileId((stem + "0").c_str()));
		EXPECT_EQ(second, g_pDataModel->FindFileId((stem + "1").c_str()));
		EXPECT_GT(std::strlen(g_pDataModel->GetFileName(second)), stem.size());
		g_pDataModel->RemoveFileId(first);
		g_pDataModel->RemoveFileId(second);
	}
}

TEST_F(DataModelTest, InvalidFileHandlesGiveEmptyAnswers)
{
	EXPECT_EQ(nullptr, g_pDataModel->GetFileName(DMFILEID_INVALID));
	EXPECT_EQ(DMELEMENT_HANDLE_INVALID, g_pDataModel->GetFileRoot(static_cast<DmFileHandle_t>(77)));
	EXPECT_EQ(0u, g_pDataModel->GetFileTime(DMFILEID_INVALID));
	EXPECT_FALSE(g_pDataModel->IsFileLoaded(DMFILEID_INVALID));
	EXPECT_EQ(DMFILEID_INVALID, g_pDataModel->GetFileId(5));
}

TEST_F(DataModelTest, RemoveDestroysAndUnloadReservesReferenced)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/tmp/unload.dmx");
	const DmElementHandle_t root = g_pDataModel->CreateElement("DmElement", "root", file);
	const DmElementHandle_t child = g_pDataModel->CreateElement("DmElement", "child", file);
	const DmElementHandle_t outside = g_pDataModel->CreateElement("DmElement", "outside");
	Element(outside)->SetValue<DmElementHandle_t>("ref", child);
	g_pDataModel->SetFileRoot(file, root);
	EXPECT_EQ(2, g_pDataModel->GetFileElementCount(file));

	DmElementId_t childId;
	CopyUniqueId(g_pDataModel->GetElementId(child), &childId);
	g_pDataModel->UnloadFile(file);
	EXPECT_EQ(nullptr, Element(root));
	EXPECT_EQ(nullptr, Element(child));
	EXPECT_FALSE(g_pDataModel->IsFileLoaded(file));
	EXPECT_EQ(DMELEMENT_HANDLE_INVALID, g_pDataModel->GetFileRoot(file));
	// child is still referred to from outside, root by the file record while its elements go: both handles stay
	// reserved under their ids.
	EXPECT_EQ(2, g_pDataModel->GetReservedHandleCount());
	// Reloading the id brings the element back under the handle the outside attribute holds.
	const DmElementHandle_t revived = g_pDataModel->CreateElement("DmElement", "child again", file, &childId);
	EXPECT_EQ(child, revived);
	EXPECT_EQ(Element(revived), Element(outside)->FindAttribute("ref")->GetValueElement());
	g_pDataModel->DestroyElement(revived);
	EXPECT_EQ(file, g_pDataModel->FindOrCreateFileId("/tmp/unload.dmx"));
	EXPECT_TRUE(g_pDataModel->IsFileLoaded(file));

	const DmElementHandle_t loose = g_pDataModel->CreateElement("DmElement", "loose", file);
	g_pDataModel->RemoveFileId(file);
	EXPECT_EQ(nullptr, Element(loose));
	EXPECT_EQ(nullptr, g_pDataModel->GetFileName(file));
}

TEST_F(DataModelTest, UnloadingNoFileDestroysElementsWithoutFile)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/tmp/keep.dmx");
	const DmElementHandle_t inFile = g_pDataModel->CreateElement("DmElement", "kept", file);
	g_pDataModel->CreateElement("DmElement", "loose1");
	g_pDataModel->CreateElement("DmElement", "loose2");
	g_pDataModel->UnloadFile(DMFILEID_INVALID);
	EXPECT_EQ(1, g_pDataModel->GetLiveElementCount());
	EXPECT_NE(nullptr, Element(inFile));
}

TEST_F(DataModelTest, OrphanCheckDestroysUnreachableKeepsRootsAndUntracked)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/tmp/orphans.dmx");
	const DmElementHandle_t root = g_pDataModel->CreateElement("DmElement", "root", file);
	const DmElementHandle_t neighbour = g_pDataModel->CreateElement("DmElement", "neighbour", file);
	const DmElementHandle_t leaf = g_pDataModel->CreateElement("DmElement", "leaf", file);
	const DmElementHandle_t never = g_pDataModel->CreateElement("DmElement", "never referenced", file);
	g_pDataModel->SetFileRoot(file, root);
	Element(root)->SetValue<DmElementHandle_t>("n", neighbour);
	Element(neighbour)->SetValue<DmElementHandle_t>("leaf", leaf);

	const DmFileHandle_t untracked = g_pDataModel->FindOrCreateFileId("/tmp/untracked.dmx");
	g_pDataModel->SetFileOrphanTracking(untracked, false);
	const DmElementHandle_t u1 = g_pDataModel->CreateElement("DmElement", "u1", untracked);
	const DmElementHandle_t u2 = g_pDataModel->CreateElement("DmElement", "u2", untracked);
	Element(u1)->SetValue<DmElementHandle_t>("r", u2);
	Element(u1)->SetValue<DmElementHandle_t>("r", DMELEMENT_HANDLE_INVALID);

	// Deleting the neighbour leaves leaf referred to by nothing.
	g_pDataModel->DestroyElement(neighbour);
	g_pDmElementFramework->FlushChanges();
	EXPECT_NE(nullptr, Element(root));
	EXPECT_EQ(nullptr, Element(leaf));
	EXPECT_NE(nullptr, Element(never));
	EXPECT_NE(nullptr, Element(u2));
}

TEST_F(DataModelTest, ManyStrongReferencesKeepElementAlive)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/tmp/refs.dmx");
	const DmElementHandle_t root = g_pDataModel->CreateElement("DmElement", "root", file);
	const DmElementHandle_t held = g_pDataModel->CreateElement("DmElement", "held", file);
	g_pDataModel->SetFileRoot(file, root);
	Element(root)->SetValue<DmElementHandle_t>("r", held);
	for (int i = 0; i < 1025; ++i)
		g_pDataModel->AddStrongReference(held);
	Element(root)->SetValue<DmElementHandle_t>("r", DMELEMENT_HANDLE_INVALID);
	g_pDataModel->FindAndDeleteOrphanedElements();
	ASSERT_NE(nullptr, Element(held)) << "1,025 strong references must keep the element";
	for (int i = 0; i < 1024; ++i)
		RemoveElementReference(held, DM_REFERENCE_STRONG);
	g_pDataModel->FindAndDeleteOrphanedElements();
	EXPECT_NE(nullptr, Element(held));
	RemoveElementReference(held, DM_REFERENCE_STRONG);
	g_pDataModel->FindAndDeleteOrphanedElements();
	EXPECT_EQ(nullptr, Element(held));
}

TEST_F(DataModelTest, UndoHeldOrphanIsDetachedAndComesBack)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/tmp/detach.dmx");
	const DmElementHandle_t root = g_pDataModel->CreateElement("DmElement", "root", file);
	const DmElementHandle_t mid = g_pDataModel->CreateElement("DmElement", "mid", file);
	const DmElementHandle_t leaf = g_pDataModel->CreateElement("DmElement", "leaf", file);
	g_pDataModel->SetFileRoot(file, root);
	Element(root)->SetValue<DmElementHandle_t>("mid", mid);
	Element(mid)->SetValue<DmElementHandle_t>("leaf", leaf);

	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("delete mid", "delete mid");
	Element(root)->SetValue<DmElementHandle_t>("mid", DMELEMENT_HANDLE_INVALID);
	g_pDataModel->DestroyElement(mid);
	g_pDataModel->PopUndo(); // the scope flush runs the orphan check
	g_pDmElementFramework->FlushChanges();

	EXPECT_EQ(nullptr, Element(mid)); // hidden by its undo record
	ASSERT_NE(nullptr, Element(leaf));
	EXPECT_TRUE(Element(leaf)->IsDetached());

	g_pDataModel->Undo();
	g_pDmElementFramework->FlushChanges();
	ASSERT_NE(nullptr, Element(mid));
	EXPECT_EQ(mid, Element(root)->GetValue<DmElementHandle_t>("mid"));
	EXPECT_FALSE(Element(leaf)->IsDetached());
	EXPECT_EQ(leaf, Element(mid)->GetValue<DmElementHandle_t>("leaf"));
}

TEST_F(DataModelTest, RootMustBeAnElement)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/tmp/root.dmx");
	g_pDataModel->SetFileRoot(file, static_cast<DmElementHandle_t>(0x1234));
	EXPECT_EQ(DMELEMENT_HANDLE_INVALID, g_pDataModel->GetFileRoot(file));
}

namespace
{
// The attributes a handle's reference list names, one entry per node.
std::vector<std::string> ListedReferrers(DmElementHandle_t handle)
{
	std::vector<std::string> names;
	for (const DmAttributeReference_t* pNode = g_pDataModel->FirstAttributeReference(handle); pNode;
		 pNode = g_pDataModel->NextAttributeReference(pNode))
	{
		const CDmAttribute* pAttr = g_pDataModel->GetAttributeOfReference(pNode);
		names.push_back(pAttr ? pAttr->GetName() : "<gone>");
	}
	std::sort(names.begin(), names.end());
	return names;
}
} // namespace

// An element kept only by undo is detached; references it gains while detached (an edit, an undo replay) are listed
// by their targets at once, and bringing it back lists each of its references once, so that the target is still
// found an orphan when the last of them lets go.
TEST_F(DataModelTest, AReattachedElementIsListedOnceForEachOfItsReferences)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/tmp/reattach.dmx");
	const DmElementHandle_t root = g_pDataModel->CreateElement("DmElement", "root", file);
	const DmElementHandle_t held = g_pDataModel->CreateElement("DmElement", "held", file);
	const DmElementHandle_t target = g_pDataModel->CreateElement("DmElement", "target", file);
	g_pDataModel->SetFileRoot(file, root);
	Element(root)->SetValue<DmElementHandle_t>("held", held);
	Element(root)->SetValue<DmElementHandle_t>("target", target);
	Element(held)->SetValue<DmElementHandle_t>("first", target);
	g_pDmElementFramework->FlushChanges();

	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("unlink", "unlink");
	Element(root)->SetValue<DmElementHandle_t>("held", DMELEMENT_HANDLE_INVALID);
	g_pDataModel->PopUndo();
	g_pDmElementFramework->FlushChanges();
	ASSERT_NE(nullptr, Element(held));
	ASSERT_TRUE(Element(held)->IsDetached()); // only the undo record holds it

	g_pDataModel->PushUndo("edit", "edit");
	CDmArrayRef<DmElementHandle_t> list(Element(held), "list", true);
	list.AddToTail(target);
	list.AddToTail(target);
	g_pDataModel->PopUndo();
	g_pDataModel->PushUndo("relink", "relink");
	Element(root)->SetValue<DmElementHandle_t>("held", held);
	g_pDataModel->PopUndo();
	g_pDmElementFramework->FlushChanges();
	ASSERT_FALSE(Element(held)->IsDetached());
	EXPECT_EQ((std::vector<std::string>{"first", "list", "list", "target"}), ListedReferrers(target));

	g_pDataModel->ClearUndo();
	g_pDataModel->SetUndoEnabled(false);
	g_pDmElementFramework->FlushChanges();
	Element(held)->RemoveAttribute("list");
	Element(held)->SetValue<DmElementHandle_t>("first", DMELEMENT_HANDLE_INVALID);
	Element(root)->SetValue<DmElementHandle_t>("target", DMELEMENT_HANDLE_INVALID);
	EXPECT_TRUE(ListedReferrers(target).empty());
	g_pDmElementFramework->FlushChanges();
	EXPECT_EQ(nullptr, Element(target));
	EXPECT_NE(nullptr, Element(held));
}

// An element that refers to itself takes none of its own references into the handle it leaves reserved: brought
// back, it is listed only by what refers to it from outside, and once that lets go, unloading frees the handle.
TEST_F(DataModelTest, AnUnloadedElementKeepsNoReferenceOfItsOwnInItsReservedHandle)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/tmp/selfref.dmx");
	const DmElementHandle_t self = g_pDataModel->CreateElement("DmElement", "self", file);
	const DmElementHandle_t outside = g_pDataModel->CreateElement("DmElement", "outside");
	Element(self)->SetValue<DmElementHandle_t>("me", self);
	CDmArrayRef<DmElementHandle_t>(Element(self), "us", true).AddToTail(self);
	Element(outside)->SetValue<DmElementHandle_t>("ref", self);
	DmElementId_t id;
	CopyUniqueId(g_pDataModel->GetElementId(self), &id);

	g_pDataModel->UnloadFile(file);
	ASSERT_EQ(nullptr, Element(self));
	EXPECT_EQ((std::vector<std::string>{"ref"}), ListedReferrers(self));
	ASSERT_EQ(self, g_pDataModel->CreateElement("DmElement", "self again", file, &id));
	EXPECT_EQ((std::vector<std::string>{"ref"}), ListedReferrers(self));

	Element(outside)->SetValue<DmElementHandle_t>("ref", DMELEMENT_HANDLE_INVALID);
	EXPECT_TRUE(ListedReferrers(self).empty());
	g_pDataModel->UnloadFile(file);
	EXPECT_EQ(0, g_pDataModel->GetReservedHandleCount());
}

// The check's marks are its own: an element outside the tracked files keeps none from one check to the next, so a
// walk from a root still passes through it to the tracked elements behind it.
TEST_F(DataModelTest, ElementsReachedThroughUntrackedOnesSurviveEveryCheck)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("/tmp/through.dmx");
	const DmFileHandle_t untracked = g_pDataModel->FindOrCreateFileId("/tmp/through_untracked.dmx");
	g_pDataModel->SetFileOrphanTracking(untracked, false);
	const DmElementHandle_t root = g_pDataModel->CreateElement("DmElement", "root", file);
	const DmElementHandle_t loose = g_pDataModel->CreateElement("DmElement", "in no file");
	const DmElementHandle_t other = g_pDataModel->CreateElement("DmElement", "in an untracked file", untracked);
	const DmElementHandle_t behindLoose = g_pDataModel->CreateElement("DmElement", "behind loose", file);
	const DmElementHandle_t behindOther = g_pDataModel->CreateElement("DmElement", "behind other", file);
	g_pDataModel->SetFileRoot(file, root);
	Element(root)->SetValue<DmElementHandle_t>("loose", loose);
	Element(root)->SetValue<DmElementHandle_t>("other", other);
	Element(loose)->SetValue<DmElementHandle_t>("next", behindLoose);
	Element(other)->SetValue<DmElementHandle_t>("next", behindOther);

	for (int check = 1; check <= 3; ++check)
	{
		g_pDataModel->FindAndDeleteOrphanedElements();
		EXPECT_NE(nullptr, Element(behindLoose)) << "check " << check;
		EXPECT_NE(nullptr, Element(behindOther)) << "check " << check;
	}
	// Still collected once no root reaches them: an element outside the tracked files keeps nothing alive by itself.
	Element(root)->SetValue<DmElementHandle_t>("other", DMELEMENT_HANDLE_INVALID);
	g_pDataModel->FindAndDeleteOrphanedElements();
	EXPECT_NE(nullptr, Element(other)); // in an untracked file: never the check's
	EXPECT_EQ(nullptr, Element(behindOther));
	EXPECT_NE(nullptr, Element(behindLoose));
}

namespace
{
// The file a walk of the table in index order finds first under a name, as the look-up by name must answer.
DmFileHandle_t FirstFileNamedByWalk(const char* name)
{
	char normalized[512];
	g_pDataModel->NormalizeFileName(name, normalized, sizeof(normalized));
	for (int i = 0; i < g_pDataModel->GetFileCount(); ++i)
	{
		const DmFileHandle_t file = g_pDataModel->GetFileId(i);
		if (file != DMFILEID_INVALID && std::strcmp(g_pDataModel->GetFileName(file), normalized) == 0)
			return file;
	}
	return DMFILEID_INVALID;
}
} // namespace

TEST_F(DataModelTest, FilesAreFoundByTheirCurrentNameThroughRenamesAndRemovals)
{
	const char* const names[] = {"/tmp/ft/a.dmx", "/tmp/ft/b.dmx", "/tmp/ft/c.dmx", "/tmp/ft/d.dmx"};
	const auto expectAllAsTheWalk = [&](const char* step) {
		SCOPED_TRACE(step);
		for (const char* name : names)
			EXPECT_EQ(FirstFileNamedByWalk(name), g_pDataModel->FindFileId(name)) << name;
	};
	const DmFileHandle_t a = g_pDataModel->FindOrCreateFileId(names[0]);
	const DmFileHandle_t b = g_pDataModel->FindOrCreateFileId(names[1]);
	expectAllAsTheWalk("made");

	// A rename onto a name in use: two records share it, and the one first in the table is found.
	g_pDataModel->SetFileName(b, names[0]);
	EXPECT_EQ(a, g_pDataModel->FindFileId(names[0]));
	EXPECT_EQ(DMFILEID_INVALID, g_pDataModel->FindFileId(names[1]));
	expectAllAsTheWalk("b renamed onto a");

	// The first renamed away: the other is found under the shared name, the first under its new one.
	g_pDataModel->SetFileName(a, names[2]);
	EXPECT_EQ(b, g_pDataModel->FindFileId(names[0]));
	EXPECT_EQ(a, g_pDataModel->FindFileId(names[2]));
	expectAllAsTheWalk("a renamed away");

	// A removed record is found no more, and its name makes a new record.
	g_pDataModel->RemoveFileId(a);
	EXPECT_EQ(DMFILEID_INVALID, g_pDataModel->FindFileId(names[2]));
	EXPECT_EQ(b, g_pDataModel->FindOrCreateFileId(names[0]));
	const DmFileHandle_t c = g_pDataModel->FindOrCreateFileId(names[2]);
	EXPECT_NE(DMFILEID_INVALID, c);
	EXPECT_NE(a, c);
	EXPECT_EQ(c, g_pDataModel->FindFileId(names[2]));
	expectAllAsTheWalk("a removed, its name made again");

	// A record in a slot of a lower index than the other of its name, whichever was made first.
	ASSERT_NE(DMFILEID_INVALID, g_pDataModel->FindOrCreateFileId(names[3]));
	g_pDataModel->SetFileName(b, names[3]);
	g_pDataModel->SetFileName(c, names[3]);
	expectAllAsTheWalk("three under one name");
	g_pDataModel->RemoveFileId(FirstFileNamedByWalk(names[3]));
	expectAllAsTheWalk("the first of three removed");
	g_pDataModel->RemoveFileId(FirstFileNamedByWalk(names[3]));
	expectAllAsTheWalk("the second of three removed");
	EXPECT_NE(DMFILEID_INVALID, g_pDataModel->FindFileId(names[3]));
	g_pDataModel->RemoveFileId(FirstFileNamedByWalk(names[3]));
	EXPECT_EQ(DMFILEID_INVALID, g_pDataModel->FindFileId(names[3]));
	expectAllAsTheWalk("all removed");
}
