// Channels: the attribute lists and dirty test of every mode, pass-mode copies with conversion and array indices,
// the cached handles, and the queries that find channels by what they refer to.
#include "movieoperatortest.h"

#include <movieobjects/dmechannel.h>

#include <datamodel/dmarrayattributeop.h>

namespace
{
class ChannelTest : public MovieOperatorTest
{
protected:
	void SetUp() override
	{
		MovieOperatorTest::SetUp();
		m_pData = NewElement("DmElement", "data");
		m_pData->SetValue("in", 2.5f);
		m_pData->SetValue("out", 0.0f);
		m_pChannel = New<CDmeChannel>("DmeChannel", "channel");
		m_pChannel->SetInput(m_pData, "in");
		m_pChannel->SetOutput(m_pData, "out");
	}

	CDmElement* m_pData = nullptr;
	CDmeChannel* m_pChannel = nullptr;
};

int CountOf(const CUtlVector<CDmAttribute*>& attrs)
{
	return attrs.Count();
}

TEST_F(ChannelTest, AttributesAndDefaults)
{
	EXPECT_EQ(m_pChannel->GetMode(), CHANNEL_MODE_PASS);
	struct Row
	{
		const char* name;
		int type;
		uint32 flags;
	};
	const Row rows[] = {
		{"fromElement", AT_ELEMENT, FATTRIB_HAS_CALLBACK | FATTRIB_NEVERCOPY},
		{"fromAttribute", AT_STRING, FATTRIB_HAS_CALLBACK | FATTRIB_TOPOLOGICAL},
		{"fromIndex", AT_INT, FATTRIB_TOPOLOGICAL},
		{"toElement", AT_ELEMENT, FATTRIB_HAS_CALLBACK | FATTRIB_NEVERCOPY},
		{"toAttribute", AT_STRING, FATTRIB_HAS_CALLBACK | FATTRIB_TOPOLOGICAL},
		{"toIndex", AT_INT, FATTRIB_TOPOLOGICAL},
		{"mode", AT_INT, 0},
		{"log", AT_ELEMENT, 0},
	};
	for (const Row& row : rows)
	{
		const CDmAttribute* pAttr = m_pChannel->FindAttribute(row.name);
		ASSERT_NE(pAttr, nullptr) << row.name;
		EXPECT_EQ(pAttr->GetType(), row.type) << row.name;
		constexpr uint32 exact = FATTRIB_HAS_CALLBACK | FATTRIB_NEVERCOPY | FATTRIB_MUSTCOPY;
		EXPECT_EQ(pAttr->GetFlags() & exact, row.flags & exact) << row.name;
		// (the data model itself marks every element attribute 0x800)
		if (row.flags & FATTRIB_TOPOLOGICAL)
		{
			EXPECT_TRUE(pAttr->IsFlagSet(FATTRIB_TOPOLOGICAL)) << row.name;
		}
	}
	EXPECT_EQ(m_pChannel->GetCurrentTime(), DmeTime_t::InvalidTime());
}

TEST_F(ChannelTest, ModesDecideAttributeListsDirtinessAndWhatRuns)
{
	CDmAttribute* pIn = m_pData->FindAttribute("in");
	CDmAttribute* pOut = m_pData->FindAttribute("out");
	struct Case
	{
		int mode;
		int inputs;
		int outputs;
		bool dirtyWhenInputChanged;
		bool dirtyWhenClean;
		bool copies;
	};
	// Mode 4 is no mode: nothing runs and only the base is asked, but it lists pass mode's attributes. Record mode
	// keys the input and plays it back; play mode then plays that key, not the input changed since.
	const Case cases[] = {
		{CHANNEL_MODE_OFF, 0, 0, false, false, false},
		{CHANNEL_MODE_PASS, 1, 1, true, false, true},
		{CHANNEL_MODE_RECORD, 1, 1, true, false, true},
		{CHANNEL_MODE_PLAY, 0, 1, true, true, false},
		{4, 1, 1, false, false, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.mode);
		m_pChannel->SetValue("mode", c.mode);
		CUtlVector<CDmAttribute*> inputs, outputs;
		m_pChannel->GetInputAttributes(inputs);
		m_pChannel->GetOutputAttributes(outputs);
		EXPECT_EQ(CountOf(inputs), c.inputs);
		EXPECT_EQ(CountOf(outputs), c.outputs);
		if (c.inputs)
		{
			EXPECT_EQ(inputs[0], pIn);
		}
		if (c.outputs)
		{
			EXPECT_EQ(outputs[0], pOut);
		}

		m_pChannel->ClearDirty();
		pIn->RemoveFlag(FATTRIB_OPERATOR_DIRTY);
		EXPECT_EQ(m_pChannel->IsDirty(), c.dirtyWhenClean);
		pIn->SetValue(pIn->GetValue<float>() + 1.0f);
		m_pChannel->ClearDirty();
		EXPECT_EQ(m_pChannel->IsDirty(), c.dirtyWhenInputChanged);

		pOut->SetValue(-1.0f);
		m_pChannel->Operate();
		EXPECT_EQ(pOut->GetValue<float>() == pIn->GetValue<float>(), c.copies);
	}
}

TEST_F(ChannelTest, SameAttributeAtBothEndsPassesNothingAndIsNoOutput)
{
	m_pChannel->SetOutput(m_pData, "in");
	for (int mode : {CHANNEL_MODE_PASS, CHANNEL_MODE_RECORD})
	{
		m_pChannel->SetValue("mode", mode);
		CUtlVector<CDmAttribute*> outputs;
		m_pChannel->GetOutputAttributes(outputs);
		EXPECT_EQ(outputs.Count(), 0);
	}
	m_pChannel->SetValue("mode", int(CHANNEL_MODE_PLAY));
	CUtlVector<CDmAttribute*> outputs;
	m_pChannel->GetOutputAttributes(outputs);
	EXPECT_EQ(outputs.Count(), 1);
	m_pChannel->SetValue("mode", int(CHANNEL_MODE_PASS));
	m_pChannel->Pass();
	EXPECT_FLOAT_EQ(m_pData->GetValue<float>("in"), 2.5f);
}

TEST_F(ChannelTest, PassConvertsAndAddressesArrayEntries)
{
	// Float into int truncates through the data model's typed set.
	m_pData->SetValue("count", 0);
	m_pChannel->SetOutput(m_pData, "count");
	m_pChannel->Pass();
	EXPECT_EQ(m_pData->GetValue<int>("count"), 2);

	// An entry of a float array into an entry of an int array.
	CDmAttribute* pFrom = m_pData->CreateAttribute("fromArray", AT_FLOAT_ARRAY);
	CDmArrayAttributeOp<float> from(pFrom);
	from.InsertMultipleBefore(0, 3);
	from.Set(2, 7.75f);
	CDmAttribute* pTo = m_pData->CreateAttribute("toArray", AT_INT_ARRAY);
	CDmArrayAttributeOp<int> to(pTo);
	to.InsertMultipleBefore(0, 2);
	m_pChannel->SetInput(m_pData, "fromArray", 2);
	m_pChannel->SetOutput(m_pData, "toArray", 1);
	m_pChannel->Pass();
	EXPECT_EQ(pTo->ArrayStorage<int>()[1], 7);
	EXPECT_EQ(pTo->ArrayStorage<int>()[0], 0);

	// A number beyond the int range has no int value: the entry keeps its value (no undefined conversion).
	from.Set(2, 1e20f);
	m_pChannel->Pass();
	EXPECT_EQ(pTo->ArrayStorage<int>()[1], 7);
	from.Set(2, 7.75f);

	// Indices outside either array write nothing.
	m_pChannel->SetValue("toIndex", 5);
	from.Set(2, 9.0f);
	m_pChannel->Pass();
	EXPECT_EQ(pTo->ArrayStorage<int>()[1], 7);
	m_pChannel->SetValue("toIndex", 0);
	m_pChannel->SetValue("fromIndex", -1);
	m_pChannel->Pass();
	EXPECT_EQ(pTo->ArrayStorage<int>()[0], 0);

	// A type the target cannot take leaves it as it was.
	m_pData->SetValue("vec", Vector(1.0f, 2.0f, 3.0f));
	m_pChannel->SetInput(m_pData, "vec");
	m_pChannel->SetOutput(m_pData, "out");
	m_pChannel->Pass();
	EXPECT_FLOAT_EQ(m_pData->GetValue<float>("out"), 0.0f);
}

TEST_F(ChannelTest, HandlesFollowTheNamingAttributes)
{
	m_pData->SetValue("other", 0.0f);
	m_pChannel->Pass();
	EXPECT_FLOAT_EQ(m_pData->GetValue<float>("out"), 2.5f);
	// Renaming the target through the attribute (not SetOutput) drops the cached handle.
	m_pChannel->SetValue("toAttribute", "other");
	m_pChannel->Pass();
	EXPECT_FLOAT_EQ(m_pData->GetValue<float>("other"), 2.5f);
	// A target element without the attribute leaves the channel with no to-attribute.
	CDmElement* pEmpty = NewElement("DmElement", "empty");
	m_pChannel->SetOutput(pEmpty, "missing");
	EXPECT_EQ(m_pChannel->GetToElement(), pEmpty);
	EXPECT_STREQ(m_pChannel->GetValue<CUtlSymbolLarge>("toAttribute").String(), "missing");
	EXPECT_EQ(m_pChannel->GetToAttribute(), nullptr);
	// A removed source attribute is no input.
	m_pData->RemoveAttribute("in");
	CUtlVector<CDmAttribute*> inputs;
	m_pChannel->GetInputAttributes(inputs);
	EXPECT_EQ(inputs.Count(), 0);
	m_pChannel->Pass(); // nothing to copy, nothing read from a stale handle
}

TEST_F(ChannelTest, FindReferencingChannelsByModeFilterAndFile)
{
	CDmElement* pTarget = NewElement("DmElement", "target");
	pTarget->SetValue("v", 0.0f);
	m_pChannel->SetOutput(pTarget, "v");
	// A channel that refers twice: from and to the same element.
	CDmeChannel* pTwice = New<CDmeChannel>("DmeChannel", "twice");
	pTwice->SetInput(pTarget, "v");
	pTwice->SetOutput(pTarget, "v");
	// A plain element referring to the target does not count.
	NewElement("DmElement", "holder")->SetValue("ref", pTarget->GetHandle());

	CUtlVector<CDmeChannel*> all;
	EXPECT_TRUE(FindReferencingChannels(all, pTarget));
	EXPECT_EQ(all.Count(), 3);
	EXPECT_TRUE(all.HasElement(m_pChannel));
	int twice = 0;
	for (CDmeChannel* pChannel : all)
		twice += pChannel == pTwice;
	EXPECT_EQ(twice, 2);

	// The channel's element attributes carry 0x2000: modes 1 and 2 take none of them; mode 3 takes nothing but
	// the answer still counts what the list held.
	for (int mode : {1, 2, 3})
	{
		CUtlVector<CDmeChannel*> list;
		EXPECT_FALSE(FindReferencingChannels(list, pTarget, CUtlSymbolLarge(), false, mode)) << mode;
	}
	CUtlVector<CDmeChannel*> held;
	held.AddToTail(pTwice);
	EXPECT_TRUE(FindReferencingChannels(held, pTarget, CUtlSymbolLarge(), false, 3));
	EXPECT_EQ(held.Count(), 1);

	CUtlVector<CDmeChannel*> byName;
	FindReferencingChannels(byName, pTarget, g_pDataModel->GetSymbol("fromElement"));
	ASSERT_EQ(byName.Count(), 1);
	EXPECT_EQ(byName[0], pTwice);

	// Same file only: the channels live in no file, the element in another.
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("other.dmx");
	CDmElement* pFiled = NewElement("DmElement", "filed", file);
	pFiled->SetValue("v", 0.0f);
	m_pChannel->SetOutput(pFiled, "v");
	CUtlVector<CDmeChannel*> sameFile;
	EXPECT_FALSE(FindReferencingChannels(sameFile, pFiled, CUtlSymbolLarge(), true));
	CUtlVector<CDmeChannel*> anyFile;
	EXPECT_TRUE(FindReferencingChannels(anyFile, pFiled, CUtlSymbolLarge(), false));
	CUtlVector<CDmeChannel*> none;
	EXPECT_FALSE(FindReferencingChannels(none, nullptr));
}

TEST_F(ChannelTest, FindChannelForAttributeBySide)
{
	CDmAttribute* pIn = m_pData->FindAttribute("in");
	CDmAttribute* pOut = m_pData->FindAttribute("out");
	EXPECT_EQ(FindChannelForAttribute(pOut, 2), m_pChannel);
	EXPECT_EQ(FindChannelForAttribute(pOut, 1), nullptr);
	EXPECT_EQ(FindChannelForAttribute(pIn, 1), m_pChannel);
	EXPECT_EQ(FindChannelForAttribute(pIn, 2), nullptr);
	EXPECT_EQ(FindChannelForAttribute(pIn, 3), m_pChannel);
	EXPECT_EQ(FindChannelForAttribute(pIn, 0), nullptr);
}

TEST_F(ChannelTest, PassChannelRunsWhenItsSourceChangesInAPass)
{
	RunPass({m_pChannel});
	EXPECT_FLOAT_EQ(m_pData->GetValue<float>("out"), 2.5f);
	m_pData->SetValue("in", 4.0f);
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();
	EXPECT_FLOAT_EQ(m_pData->GetValue<float>("out"), 4.0f);
}
} // namespace
