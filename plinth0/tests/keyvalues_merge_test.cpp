/*
 * Checks how MergeFrom updates one KeyValues tree from another. Each table row loads a target and
 * a source from text, merges them and compares the Describe() form of the result, while the source
 * must come out unchanged. Keys are paired by name and occurrence, and unpaired source keys are
 * appended. The remaining tests cover typed values, refused calls and a tree merged into itself.
 */
#include "keyvalues_test_util.h"

#include <gtest/gtest.h>

#include <memory>

using kvtest::CCapturedLog;
using kvtest::Describe;

namespace
{
// Lets unique_ptr free heap keys through deleteThis() instead of a plain delete.
struct KvDeleter
{
	void operator()(KeyValues* kv) const { kv->deleteThis(); }
};
using KvPtr = std::unique_ptr<KeyValues, KvDeleter>;

KvPtr Load(const char* text)
{
	KvPtr kv(new KeyValues("k"));
	// A fatal ASSERT can't be used in a function that returns a value, so a failed load is
	// recorded and the test goes on with the key as it is.
	EXPECT_TRUE(kv->LoadFromBuffer("t", text)) << text;
	return kv;
}

struct MergeCase
{
	const char* m_pszLabel;
	const char* m_pszTarget;
	const char* m_pszSource;
	const char* m_pszExpected;
};

class KeyValuesMerge : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(KeyValuesMerge, UpdateOperation)
{
	const MergeCase& c = GetParam();
	KvPtr target = Load(c.m_pszTarget);
	KvPtr source = Load(c.m_pszSource);
	const std::string sourceBefore = Describe(source.get());
	ASSERT_TRUE(target->MergeFrom(source.get(), KeyValues::MERGE_KV_UPDATE));
	EXPECT_EQ(Describe(target.get()), c.m_pszExpected);
	EXPECT_EQ(Describe(source.get()), sourceBefore); // the source is only read
}

// In "occurrences counted per name", b 5 meets the first b, a 6 and a 7 meet the first and second
// a, and b 8 finds no second b, so it is appended at the end. The root's own name takes no part:
// "r" stays although the source is "s".
const MergeCase kMergeCases[] = {
    {"blocks recurse values replace or append", "r { a 1 b { x 1 y 2 } c 3 }",
     "s { b { y 20 z 30 } a 10 d 4 e { f 5 } }", "r{a=10;b{x=1;y=20;z=30;};c=3;d=4;e{f=5;};};"},
    {"nth occurrence updates nth", "r { item a item b }", "s { item A2 item B2 item C2 }",
     "r{item=A2;item=B2;item=C2;};"},
    {"extra target occurrences stay", "r { k 1 k 2 k 3 }", "s { k 9 }", "r{k=9;k=2;k=3;};"},
    {"names match case-blind and keep target spelling", "r { Item x }", "s { ITEM y }", "r{Item=y;};"},
    {"repeated blocks pair up", "r { blk { a 1 } blk { a 2 } }", "s { blk { b 1 } blk { b 2 } blk { b 3 } }",
     "r{blk{a=1;b=1;};blk{a=2;b=2;};blk{b=3;};};"},
    {"source block over target value", "r { b v }", "s { b { x 1 } }", "r{b{x=1;};};"},
    {"source value over target block", "r { b { x 1 } }", "s { b v }", "r{b=v;};"},
    {"empty source block is created", "r { }", "s { e { } }", "r{e{};};"},
    {"occurrences counted per name", "r { a 1 b 1 a 2 }", "s { b 5 a 6 a 7 b 8 }", "r{a=6;b=5;a=7;b=8;};"},
    {"source siblings are not merged", "r { a 1 }", "s { a 2 } t { a 3 }", "r{a=2;};"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyValuesMerge, ::testing::ValuesIn(kMergeCases), kvtest::LabelName<MergeCase>);

TEST(KeyValuesMergeTypes, TypedSourceValuesKeepTheirType)
{
	KvPtr target = Load("r { i old }");
	KeyValues source("s");
	source.SetInt("i", 12);
	source.SetColor("c", Color(1, 2, 3, 4));
	// "i" was loaded as the string "old", so the merge has to replace its type along with its
	// value; "c" is new and arrives as a color.
	ASSERT_TRUE(target->MergeFrom(&source, 1));
	EXPECT_EQ(target->GetDataType("i"), KeyValues::TYPE_INT);
	EXPECT_EQ(target->GetInt("i"), 12);
	EXPECT_EQ(target->GetColor("c"), Color(1, 2, 3, 4));
}

TEST(KeyValuesMergeTypes, UnknownOperationAndNullSourceFail)
{
	KvPtr target = Load("r { a 1 }");
	KvPtr source = Load("s { a 2 }");
	CCapturedLog log;
	EXPECT_FALSE(target->MergeFrom(source.get(), 2));
	EXPECT_EQ(log.m_Lines.size(), 1u);
	EXPECT_EQ(log.m_Severities.at(0), LS_WARNING);
	EXPECT_FALSE(target->MergeFrom(nullptr, 1));
	// Neither refused call may have changed the target.
	EXPECT_EQ(Describe(target.get()), "r{a=1;};");
}

TEST(KeyValuesMergeTypes, MergingIntoItselfChangesNothing)
{
	KvPtr target = Load("r { a 1 b { c 2 } }");
	// Every key has to pair up with itself, leaving nothing to append.
	ASSERT_TRUE(target->MergeFrom(target.get(), 1));
	EXPECT_EQ(Describe(target.get()), "r{a=1;b{c=2;};};");
}
} // namespace
