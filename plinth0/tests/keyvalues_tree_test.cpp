/*
 * Exercises a key tree built from text or in code: lookup by path, edits of the child list, typed
 * getters and setters, and the lifetime of keys across trees and threads. Many tests parse a short
 * text with LoadTree, act on the root and compare the whole structure with one string from
 * Describe, where a value prints as name=value; and a block as name{...};. Roots made with new are
 * released with deleteThis. A key taken out with RemoveSubKey belongs to the test until it is
 * added to a tree again or deleted.
 */
#include "keyvalues_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kvtest::Describe;

namespace
{
// Returns a heap root that the caller must release with deleteThis. The name "k" gives way to the
// first key of the text, so "r { x 1 }" comes back as a root named r. A failed parse is reported,
// but the test runs on.
KeyValues* LoadTree(const char* text)
{
	KeyValues* kv = new KeyValues("k");
	EXPECT_TRUE(kv->LoadFromBuffer("t", text));
	return kv;
}

TEST(KeyValuesFind, PathsMatchCaseBlindFirstOccurrence)
{
	KeyValues* kv = LoadTree("r { A { b 1 } a { b 2 c 3 } }");
	ASSERT_NE(kv->FindKey("a/B"), nullptr);
	EXPECT_STREQ(kv->FindKey("a/B")->GetString(), "1"); // first "a" wins even though only the second has c
	EXPECT_EQ(kv->FindKey("a/c"), nullptr);
	// An empty or null path names the key itself, which is why SetString(nullptr, ...) elsewhere
	// sets the value of the key it is called on.
	EXPECT_EQ(kv->FindKey(""), kv);
	EXPECT_EQ(kv->FindKey(nullptr), kv);
	EXPECT_EQ(kv->FindKey("a//b"), kv->FindKey("a/b")); // empty components are skipped
	EXPECT_EQ(kv->FindKey("missing"), nullptr);
	kv->deleteThis();
}

TEST(KeyValuesFind, CreateAppendsMissingComponentsAsEmptyBlocks)
{
	KeyValues* kv = LoadTree("r { x 1 }");
	// Creates all three levels and returns the last one, not the first key added.
	KeyValues* created = kv->FindKey("New/Deeper/Leaf", true);
	ASSERT_NE(created, nullptr);
	EXPECT_STREQ(created->GetName(), "Leaf");
	EXPECT_EQ(Describe(kv), "r{x=1;New{Deeper{Leaf{};};};};");
	// Matching stays case-blind with create on, so the lower-case path reaches the same Leaf and
	// the names keep their first spelling.
	EXPECT_EQ(kv->FindKey("new/deeper/leaf", true), created); // found, not added twice
	kv->deleteThis();
}

TEST(KeyValuesEdit, DeleteRemoveAddKeepOrder)
{
	KeyValues* kv = LoadTree("r { a 1 b { c 2 } d 3 e 4 }");
	// Only the last component goes: b stays behind as an empty block.
	EXPECT_TRUE(kv->FindAndDeleteSubKey("b/c"));
	EXPECT_TRUE(kv->FindAndDeleteSubKey("D"));
	EXPECT_FALSE(kv->FindAndDeleteSubKey("d"));
	// An empty path would name kv itself, and the call refuses it instead of deleting the root.
	EXPECT_FALSE(kv->FindAndDeleteSubKey(""));
	EXPECT_EQ(Describe(kv), "r{a=1;b{};e=4;};");

	KeyValues* a = kv->FindKey("a");
	// Unlinks without freeing, so a is still valid and can be added again below.
	kv->RemoveSubKey(a);
	// The link to the old siblings must be cut, or a walk starting at a would run on into the tree
	// it left.
	EXPECT_EQ(a->GetNextKey(), nullptr);
	EXPECT_EQ(Describe(kv), "r{b{};e=4;};");
	kv->AddSubKey(a); // back, at the end
	kv->AddKey("f")->SetString(nullptr, "5");
	// A key made without a value has TYPE_NONE, so it prints as the empty block g{}.
	kv->CreateNewKey("g");
	EXPECT_EQ(Describe(kv), "r{b{};e=4;a=1;f=5;g{};};");
	kv->deleteThis();
}

TEST(KeyValuesEdit, SetNameKeepsValueAndPosition)
{
	KeyValues* kv = LoadTree("r { a 1 b 2 c 3 }");
	KeyValues* b = kv->FindKey("b");
	b->SetName("renamed");
	EXPECT_EQ(Describe(kv), "r{a=1;renamed=2;c=3;};");
	// Long names leave the inline storage; the value must survive each move.
	const std::string longName(200, 'L');
	b->SetName(longName.c_str());
	b->SetName("s");
	// The argument points into the storage being rewritten, so the old text may not be dropped
	// before it is copied.
	b->SetName(b->GetName()); // own text
	EXPECT_STREQ(b->GetName(), "s");
	EXPECT_STREQ(b->GetString(), "2");
	b->SetString(nullptr, b->GetName()); // value from own name
	EXPECT_STREQ(b->GetString(), "s");
	kv->deleteThis();
}

TEST(KeyValuesEdit, ElideSubKeySplicesChildrenInPlace)
{
	KeyValues* kv = LoadTree("r { a 1 mid { x 2 y { z 3 } } b 4 empty { } c 5 }");
	// The children x and y take the place of mid between a and b, in their order, and z stays
	// below y.
	EXPECT_TRUE(kv->ElideSubKey(kv->FindKey("mid")));
	EXPECT_EQ(Describe(kv), "r{a=1;x=2;y{z=3;};b=4;empty{};c=5;};");
	EXPECT_TRUE(kv->ElideSubKey(kv->FindKey("empty")));
	EXPECT_EQ(Describe(kv), "r{a=1;x=2;y{z=3;};b=4;c=5;};");
	// A key that is not a child of kv must be refused and left alone; this one lives on the stack
	// and may not be freed.
	KeyValues stranger("s");
	EXPECT_FALSE(kv->ElideSubKey(&stranger));
	kv->deleteThis();
}

// Appends start from where the last append ended: whatever edit took that key out of the list, or rebuilt the list,
// the next append must still land at the list's end.
TEST(KeyValuesEdit, AppendsLandAtTheEndAfterEveryEditOfTheList)
{
	struct Case_t
	{
		const char* m_pszName;
		// Receives the root and the key x that was just appended to it.
		void (*m_pEdit)(KeyValues* root, KeyValues* lastAdded);
		const char* m_pszExpected;
	};
	const Case_t cases[] = {
	    {"nothing", [](KeyValues*, KeyValues*) {}, "r{a=1;b=2;x=1;y=2;};"},
	    {"last removed", [](KeyValues* root, KeyValues* last) { root->RemoveSubKey(last); last->deleteThis(); },
	     "r{a=1;b=2;y=2;};"},
	    {"last deleted by path", [](KeyValues* root, KeyValues*) { root->FindAndDeleteSubKey("x"); },
	     "r{a=1;b=2;y=2;};"},
	    {"last elided", [](KeyValues* root, KeyValues* last) { root->ElideSubKey(last); }, "r{a=1;b=2;y=2;};"},
	    {"last elided with children",
	     [](KeyValues* root, KeyValues* last) {
		     // The end of the list becomes c1, a key the root never appended itself, so y must be
		     // placed after it.
		     last->AddKey("c1")->SetString(nullptr, "3");
		     root->ElideSubKey(last);
	     },
	     "r{a=1;b=2;c1=3;y=2;};"},
	    {"earlier removed", [](KeyValues* root, KeyValues*) { root->FindAndDeleteSubKey("a"); }, "r{b=2;x=1;y=2;};"},
	    {"reloaded", [](KeyValues* root, KeyValues*) { EXPECT_TRUE(root->LoadFromBuffer("t", "r { p 7 }")); },
	     "r{p=7;y=2;};"},
	};
	for (const Case_t& c : cases)
	{
		// All cases share one EXPECT line, so the trace tells which of them failed.
		SCOPED_TRACE(c.m_pszName);
		KeyValues* kv = LoadTree("r { a 1 b 2 }");
		KeyValues* added = kv->AddKey("x");
		added->SetString(nullptr, "1");
		c.m_pEdit(kv, added);
		// The append under test: if the root still remembered a removed x here, y would be linked
		// behind a key outside the list.
		kv->AddKey("y")->SetString(nullptr, "2");
		EXPECT_EQ(Describe(kv), c.m_pszExpected);
		kv->deleteThis();
	}
}

// A block merged over with a value loses its sub-keys; keys added to it afterwards are its only ones.
TEST(KeyValuesEdit, AppendsAfterAMergeReplacedTheSubKeys)
{
	KeyValues* kv = LoadTree("r { b { x 1 } }");
	KeyValues* b = kv->FindKey("b");
	// Makes y the last key appended to b, which the merge has to forget together with the
	// sub-keys.
	b->AddKey("y")->SetString(nullptr, "2");
	KeyValues* source = LoadTree("r { b 5 }");
	ASSERT_TRUE(kv->MergeFrom(source, KeyValues::MERGE_KV_UPDATE));
	// The source goes before the result is read, so the merged value may not depend on its
	// storage.
	source->deleteThis();
	EXPECT_EQ(Describe(kv), "r{b=5;};");
	kv->FindKey("b")->AddKey("z")->SetString(nullptr, "3");
	EXPECT_EQ(kv->FindKey("b")->GetString("z"), std::string("3"));
	kv->deleteThis();
}

TEST(KeyValuesEdit, MakeCopyIsDeepAndKeepsTypes)
{
	KeyValues* kv = LoadTree("r { a 1 b { c 2 } }");
	kv->SetInt("i", -7);
	kv->SetFloat("b/f", 0.25f);
	kv->SetUint64("u", 18446744073709551615ull);
	kv->SetColor("col", Color(1, 2, 3, 4));
	// The leading zero byte shows that the data is copied by its size and not as zero-terminated
	// text.
	const unsigned char bytes[] = {0, 0xAB, 0x10};
	kv->SetBinary("bin", bytes, 3);
	kv->UsesEscapeSequences(true);
	KeyValues* copy = kv->MakeCopy();
	// Edits of the original after the copy must not show in it: b/c stays "2" and i stays -7
	// there.
	kv->FindKey("b/c")->SetString(nullptr, "changed");
	kv->SetInt("i", 9);
	EXPECT_EQ(copy->GetDataType("i"), KeyValues::TYPE_INT);
	EXPECT_EQ(copy->GetInt("i"), -7);
	EXPECT_EQ(copy->GetDataType("b/f"), KeyValues::TYPE_FLOAT);
	EXPECT_EQ(copy->GetUint64("u"), 18446744073709551615ull);
	EXPECT_EQ(copy->GetColor("col"), Color(1, 2, 3, 4));
	int size = 0;
	const void* data = copy->GetBinary("bin", &size);
	// Stops the test on a wrong size, before memcmp could read past the data.
	ASSERT_EQ(size, 3);
	EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
	EXPECT_STREQ(copy->GetString("b/c"), "2");
	EXPECT_TRUE(copy->HasEscapeSequences());
	kv->deleteThis();
	copy->deleteThis();
}

TEST(KeyValuesEdit, MakeCopyLeavesRootSiblingsOut)
{
	// The text has two keys at root level, so kv becomes a and b follows it as a sibling.
	KeyValues* kv = LoadTree("a { x 1 } b 2");
	KeyValues* copy = kv->MakeCopy();
	EXPECT_EQ(copy->GetNextKey(), nullptr);
	EXPECT_EQ(Describe(copy), "a{x=1;};");
	copy->deleteThis();
	kv->deleteThis();
}

TEST(KeyValuesIterate, TrueSubKeysAndValuesInFileOrder)
{
	// Values and blocks alternate so that the filtered walks have to skip keys. The empty b1 still
	// counts as a block, and x inside b2 is not visited because the walks stay on one level.
	KeyValues* kv = LoadTree("r { v1 1 b1 { } v2 2 b2 { x y } v3 3 }");
	std::string blocks, values, all;
	for (KeyValues* k = kv->GetFirstTrueSubKey(); k; k = k->GetNextTrueSubKey())
		blocks += k->GetName();
	for (KeyValues* k = kv->GetFirstValue(); k; k = k->GetNextValue())
		values += k->GetName();
	for (KeyValues* k = kv->GetFirstSubKey(); k; k = k->GetNextKey())
		all += k->GetName();
	EXPECT_EQ(blocks, "b1b2");
	EXPECT_EQ(values, "v1v2v3");
	EXPECT_EQ(all, "v1b1v2b2v3");
	kv->deleteThis();
}

// ---- typed getters ----

struct StringGetterCase
{
	const char* m_pszValue;
	int m_nInt;
	float m_flFloat;
	bool m_bBool;
	uint64 m_ullUint64;
};

// Runs the test body once for each row of kStringGetterCases, with no setup of its own.
class KeyValuesStringConversions : public ::testing::TestWithParam<StringGetterCase>
{
};

TEST_P(KeyValuesStringConversions, FromText)
{
	const StringGetterCase& c = GetParam();
	KeyValues kv("k");
	kv.SetString("v", c.m_pszValue);
	// The default 99 must not come back: the key exists, so text without a number reads as 0. The
	// bool default is true for the same reason, as a false can then only come from the text.
	EXPECT_EQ(kv.GetInt("v", 99), c.m_nInt);
	EXPECT_FLOAT_EQ(kv.GetFloat("v", 99.0f), c.m_flFloat);
	EXPECT_EQ(kv.GetBool("v", true), c.m_bBool);
	EXPECT_EQ(kv.GetUint64("v", 99), c.m_ullUint64);
}

// Integer reads stop at the first character that does not fit: "1e3" is 1 as int but 1000 as
// float. "12345678901" is clamped to 2147483647 as int and fits uint64. "-17" read as uint64 wraps
// to 2^64 - 17.
const StringGetterCase kStringGetterCases[] = {
    {"42", 42, 42.0f, true, 42},  {"  -17xyz", -17, -17.0f, true, 18446744073709551599ull},
    {"0", 0, 0.0f, false, 0},     {"", 0, 0.0f, false, 0},
    {"abc", 0, 0.0f, false, 0},   {"2.75", 2, 2.75f, true, 2},
    {"1e3", 1, 1000.0f, true, 1}, {"12345678901", 2147483647, 12345678901.0f, true, 12345678901ull},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyValuesStringConversions, ::testing::ValuesIn(kStringGetterCases));

TEST(KeyValuesGetters, AbsentKeyOrBlockGivesDefault)
{
	KeyValues* kv = LoadTree("r { block { x 1 } }");
	EXPECT_STREQ(kv->GetString("missing", "def"), "def");
	// A block has no value of its own, so the getters treat it like a missing key. GetDataType
	// gives TYPE_NONE for both, so only FindKey can tell them apart.
	EXPECT_STREQ(kv->GetString("block", "def"), "def");
	EXPECT_EQ(kv->GetInt("block", 5), 5);
	EXPECT_FLOAT_EQ(kv->GetFloat("missing", 2.5f), 2.5f);
	EXPECT_TRUE(kv->GetBool("missing", true));
	EXPECT_EQ(kv->GetUint64("block", 8), 8u);
	EXPECT_EQ(kv->GetColor("missing", Color(9, 8, 7, 6)), Color(9, 8, 7, 6));
	EXPECT_EQ(kv->GetDataType("missing"), KeyValues::TYPE_NONE);
	EXPECT_EQ(kv->GetDataType("block"), KeyValues::TYPE_NONE);
	kv->deleteThis();
}

TEST(KeyValuesGetters, TypedValuesFormatIntoKeyOwnedText)
{
	KeyValues kv("k");
	kv.SetInt("i", -7);
	kv.SetFloat("f", 1.5f);
	kv.SetUint64("u", 18446744073709551615ull);
	kv.SetColor("c", Color(255, 0, 16, 128));
	kv.SetBool("b", true);
	const unsigned char bytes[] = {0x00, 0xAB, 0x10};
	kv.SetBinary("bin", bytes, 3);
	EXPECT_STREQ(kv.GetString("i"), "-7");
	EXPECT_STREQ(kv.GetString("f"), "1.500000");
	EXPECT_STREQ(kv.GetString("u"), "18446744073709551615");
	EXPECT_STREQ(kv.GetString("c"), "255 0 16 128");
	EXPECT_STREQ(kv.GetString("b"), "1");
	// Two lower-case hex digits per byte, leading zeros kept.
	EXPECT_STREQ(kv.GetString("bin"), "00ab10");
	// The text lives in the key: asking for another key's text does not disturb it.
	const char* text = kv.GetString("i");
	kv.GetString("f");
	EXPECT_STREQ(text, "-7");
	// Formatting a value as text must leave its stored type alone; each of these keys was read
	// with GetString above.
	EXPECT_EQ(kv.GetDataType("i"), KeyValues::TYPE_INT);
	EXPECT_EQ(kv.GetDataType("f"), KeyValues::TYPE_FLOAT);
	EXPECT_EQ(kv.GetDataType("u"), KeyValues::TYPE_UINT64);
	EXPECT_EQ(kv.GetDataType("c"), KeyValues::TYPE_COLOR);
	EXPECT_EQ(kv.GetDataType("bin"), KeyValues::TYPE_BINARY);
	EXPECT_EQ(kv.GetInt("f"), 1);
	EXPECT_FLOAT_EQ(kv.GetFloat("i"), -7.0f);
	// A negative int wraps: -7 becomes 2^64 - 7.
	EXPECT_EQ(kv.GetUint64("i"), 18446744073709551609ull);
}

TEST(KeyValuesGetters, ExtremeFloatsConvertWithoutOverflow)
{
	KeyValues kv("k");
	kv.SetFloat("big", 3.0e38f);
	kv.SetFloat("neg", -3.0e38f);
	// Converting an out-of-range float to an integer is undefined in C++, so the getter has to
	// clamp before it converts.
	EXPECT_EQ(kv.GetInt("big"), 2147483647);
	EXPECT_EQ(kv.GetInt("neg"), -2147483647 - 1);
	// A negative float clamps to 0 here, where a negative int wraps.
	EXPECT_EQ(kv.GetUint64("neg"), 0u);
	EXPECT_EQ(kv.GetUint64("big"), 18446744073709551615ull);
	EXPECT_EQ(std::strlen(kv.GetString("big")), 46u); // 39 integer digits, '.', 6 decimals
}

TEST(KeyValuesGetters, ColorFromText)
{
	KeyValues kv("k");
	kv.SetString("four", "10 20 30 40");
	kv.SetString("three", "1,2,3");
	kv.SetString("two", "1 2");
	kv.SetString("range", "1 2 300");
	EXPECT_EQ(kv.GetColor("four"), Color(10, 20, 30, 40));
	// Commas separate as well as spaces, and a missing fourth part gives alpha 255. Fewer than
	// three parts, or a part above 255, gives the caller's default.
	EXPECT_EQ(kv.GetColor("three"), Color(1, 2, 3, 255));
	EXPECT_EQ(kv.GetColor("two", Color(5, 5, 5, 5)), Color(5, 5, 5, 5));
	EXPECT_EQ(kv.GetColor("range", Color(5, 5, 5, 5)), Color(5, 5, 5, 5));
}

// ---- setters ----

TEST(KeyValuesSetters, ExistingKeyKeepsPositionNewKeyAppends)
{
	KeyValues* kv = LoadTree("r { a 1 b 2 }");
	// Finds a case-blind, so its value changes in place and its name stays lower-case.
	kv->SetInt("A", 10);
	// Null text is stored as an empty string value, not as a block.
	kv->SetString("c", nullptr);
	kv->SetString("d/e", "deep");
	EXPECT_EQ(Describe(kv), "r{a=10;b=2;c=;d{e=deep;};};");
	EXPECT_EQ(kv->GetDataType("c"), KeyValues::TYPE_STRING);
	kv->deleteThis();
}

TEST(KeyValuesSetters, ValueOnABlockReplacesItsSubKeys)
{
	KeyValues* kv = LoadTree("r { b { x 1 } }");
	kv->SetString("b", kv->GetString("b/x")); // value taken from the sub-key that goes away
	EXPECT_EQ(Describe(kv), "r{b=1;};");
	kv->deleteThis();
}

TEST(KeyValuesSetters, IsEmpty)
{
	KeyValues* kv = LoadTree("r { v x e { } b { y 1 } }");
	EXPECT_FALSE(kv->IsEmpty("v"));
	// A missing key and a block without sub-keys both count as empty; a key with a value does not.
	EXPECT_TRUE(kv->IsEmpty("e"));
	EXPECT_FALSE(kv->IsEmpty("b"));
	EXPECT_TRUE(kv->IsEmpty("missing"));
	EXPECT_FALSE(kv->IsEmpty());
	kv->deleteThis();
}

TEST(KeyValuesSetters, NewKeysInheritEscapeSetting)
{
	KeyValues kv("k");
	kv.UsesEscapeSequences(true);
	EXPECT_TRUE(kv.AddKey("a")->HasEscapeSequences());
	// The setting passes through b, which is made on the way, down to c.
	EXPECT_TRUE(kv.FindKey("b/c", true)->HasEscapeSequences());
}

// Keys read from text share storage: one taken out of its tree must outlive the tree and free cleanly later.
TEST(KeyValuesLifetime, KeyMovedOutOfLoadedTreeOutlivesIt)
{
	std::string text = "r {\n";
	for (int i = 0; i < 600; ++i)
		text += "k" + std::to_string(i) + " v" + std::to_string(i) + "\n";
	text += "}\n";
	KeyValues* source = new KeyValues("k");
	ASSERT_TRUE(source->LoadFromText("t", text.data(), static_cast<int>(text.size())));
	// One key from near the start of the text and one from near its end, so that both ends of the
	// shared storage are tried.
	KeyValues* early = source->FindKey("k3");
	KeyValues* late = source->FindKey("k598");
	// Both keys must be unlinked before the tree is deleted, or they would go with it.
	source->RemoveSubKey(early);
	source->RemoveSubKey(late);
	KeyValues other("other");
	// From here other owns late and frees it at the end of the scope, while early stays with the
	// test.
	other.AddSubKey(late);
	source->deleteThis();
	EXPECT_STREQ(early->GetString(), "v3");
	// Makes the key change its storage after its tree is gone; the value has to move along.
	early->SetName("a much longer name that no longer fits in the key's own storage at all");
	EXPECT_STREQ(early->GetString(), "v3");
	EXPECT_STREQ(other.GetString("k598"), "v598");
	early->deleteThis();
}

// Freed keys are kept per thread and handed out again: trees read on several threads at once, and keys made on
// one thread and freed on another, must all read back intact, round after round.
TEST(KeyValuesLifetime, TreesReadAndFreedAcrossThreads)
{
	constexpr int THREADS = 4;
	constexpr int ROUNDS = 20;
	// Entry i holds the blocks waiting for thread i. Every access by the workers is made under
	// handOverLock.
	std::vector<KeyValues*> handedOver[THREADS];
	std::mutex handOverLock;
	// The workers only count mismatches; the main thread checks the total after joining them.
	std::atomic<int> failures{0};
	auto work = [&](int self)
	{
		for (int round = 0; round < ROUNDS; ++round)
		{
			// Each value names its thread, round and block, such as "t1r3k37", so text left over
			// from another tree is noticed.
			std::string text = "root {\n";
			for (int i = 0; i < 200; ++i)
				text += "block" + std::to_string(i) + " { name \"t" + std::to_string(self) + "r" + std::to_string(round) +
				        "k" + std::to_string(i) + "\" }\n";
			text += "}\n";
			KeyValues* tree = new KeyValues("k");
			if (!tree->LoadFromText("t", text.data(), static_cast<int>(text.size())))
				++failures;
			// Samples blocks 0, 37, 74, 111, 148 and 185.
			for (int i = 0; i < 200; i += 37)
			{
				const std::string path = "block" + std::to_string(i) + "/name";
				const std::string expected = "t" + std::to_string(self) + "r" + std::to_string(round) + "k" + std::to_string(i);
				if (expected != tree->GetString(path.c_str()))
					++failures;
			}
			// One block goes to the next thread, which frees it there; the rest is freed here.
			KeyValues* given = tree->FindKey("block7");
			tree->RemoveSubKey(given);
			{
				std::lock_guard<std::mutex> hold(handOverLock);
				// The threads form a ring: thread 3 hands over to (3 + 1) % 4, which is thread 0.
				handedOver[(self + 1) % THREADS].push_back(given);
				for (KeyValues* received : handedOver[self])
				{
					// The block may come from any round of the other thread, so only the first
					// letter is known.
					if (std::strncmp(received->GetString("name"), "t", 1) != 0)
						++failures;
					received->deleteThis();
				}
				// The pointers are dead now and must leave the list before the lock is released,
				// or they would be freed again in the next round.
				handedOver[self].clear();
			}
			tree->deleteThis();
		}
	};
	std::vector<std::thread> threads;
	for (int t = 0; t < THREADS; ++t)
		threads.emplace_back(work, t);
	for (std::thread& thread : threads)
		thread.join();
	// Blocks handed over after their receiver's last round are still here. With all threads
	// joined, no lock is needed.
	for (std::vector<KeyValues*>& left : handedOver)
	{
		for (KeyValues* key : left)
		{
			EXPECT_STREQ(key->GetName(), "block7");
			key->deleteThis();
		}
	}
	EXPECT_EQ(failures.load(), 0);
}

TEST(KeyValuesLifetime, DeepTreeBuiltInCodeIsFreedWithoutRecursion)
{
	KeyValues* root = new KeyValues("root");
	KeyValues* key = root;
	// Each pass nests one level deeper, so a copy or delete that called itself once per level
	// would need 300000 stack frames.
	for (int i = 0; i < 300000; ++i)
		key = key->AddKey("k");
	key->SetString("leaf", "x");
	KeyValues* copyRoot = root->MakeCopy();
	// Looks at the top levels only; Describe calls itself for each level and does not suit a tree
	// this deep.
	EXPECT_STREQ(copyRoot->FindKey("k/k/k")->GetName(), "k");
	root->deleteThis();
	copyRoot->deleteThis();
}
} // namespace
