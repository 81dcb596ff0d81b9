#include <appframework/zdatainitinfo.h>
#include <appframework/znotify.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3context.h>

#include <gtest/gtest.h>

namespace
{
// A value of a context with metadata, placed at line/column of file.
KeyValues3* PlacedValue(CKeyValues3Context& context, const char* file, uint32 line, uint32 column)
{
	KeyValues3* value = context.AllocValue(KV3_TYPE_INT);
	KV3MetaData_t* metadata = context.GetMetadata(value);
	if (metadata)
	{
		metadata->m_pszFileName = context.InternString(file);
		metadata->m_nPosition = uint64(line) | (uint64(column) << 32);
	}
	return value;
}
} // namespace

TEST(ZDataInitInfo, ProblemsBecomeNotificationsAtTheValuesPlace)
{
	CKeyValues3Context context;
	context.EnableMetadata(true);
	KeyValues3* root = PlacedValue(context, "scripts/weapons.vdata", 1, 1);
	KeyValues3* offending = PlacedValue(context, "scripts/weapons.vdata", 42, 9);
	ASSERT_TRUE(offending->HasMetadata());

	ZDataInitInfo_t info("weapons.vdata", root, "ZData:weapons.vdata");
	ParseErrorRecord_t record;
	record.m_pMessage = "Cast of 2.5 loses value information (returning 2)";
	ZNotifyMessage m;

	ASSERT_TRUE(info.BuildNotification(record, &m));
	EXPECT_STREQ(m.m_Group.Get(), "ZData:weapons.vdata");
	EXPECT_STREQ(m.m_Message.Get(), "weapons.vdata: Cast of 2.5 loses value information (returning 2)");
	EXPECT_EQ(m.m_nType, ZNOTIFY_TYPE_ERROR);
	EXPECT_EQ(m.m_nPriority, 0);
	EXPECT_STREQ(m.m_SourceFileSearchPath.Get(), "CONTENT");
	// Without a current value: the fallback's place.
	EXPECT_STREQ(m.m_SourceFile.Get(), "scripts/weapons.vdata");
	EXPECT_EQ(m.m_nSourceLine, 1);

	info.m_pCurrentValue = offending;
	ASSERT_TRUE(info.BuildNotification(record, &m));
	EXPECT_EQ(m.m_nSourceLine, 42);
	EXPECT_EQ(m.m_nSourceColumn, 9);

	// A current value without metadata falls back too; no place at all gives "" and 0.
	KeyValues3 standalone(KV3_TYPE_INT);
	info.m_pCurrentValue = &standalone;
	ASSERT_TRUE(info.BuildNotification(record, &m));
	EXPECT_EQ(m.m_nSourceLine, 1);
	info.m_pFallbackValue = nullptr;
	ASSERT_TRUE(info.BuildNotification(record, &m));
	EXPECT_STREQ(m.m_SourceFile.Get(), "");
	EXPECT_EQ(m.m_nSourceLine, 0);
	EXPECT_EQ(m.m_nSourceColumn, 0);

	// An empty group name turns reporting off.
	ZDataInitInfo_t silent("weapons.vdata", root, "");
	EXPECT_FALSE(silent.BuildNotification(record, &m));

	// The remaining listener slots answer as nothing.
	int handle = 5;
	EXPECT_EQ(info.GetErrorContextHandle(&handle), -1);
	EXPECT_EQ(handle, -1);
	EXPECT_EQ(info.GetSourceName(), nullptr);
}
