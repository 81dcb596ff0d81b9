// The helpers the update steps share: typed reads by name, control groups, channel look-ups, the single log layer
// and the stereo split.
#include "updatetestfixture.h"

#include "../src/updatehelpers.h"

#include <datamodel/dmarrayattributeop.h>

#include <cmath>

// Checks the shared helpers one by one on elements built in memory, without parsing a file or
// running a step. The tests set attributes, call a helper, then change the same elements and call
// it again, so the order of the lines within a test matters: a null result before a link is made
// and a found element after it belong together. The split and removal helpers are driven by tables
// of small worked cases instead.
TEST_F(DmxUpdateTest, TypedReadsConvertOrReportTheMismatch)
{
	CDmElement* p = NewElement("DmElement", "e");
	p->SetValue("f", 2.7f);
	p->SetValue("b", true);
	p->SetValue("s", "text");
	p->SetValue("v", Vec3D<float>(1, 2, 3));
	// Times count ten thousandths of a second: 25000 reads as 2.5 seconds, and the bool true, read
	// as a time, becomes 10000, one second.
	p->SetValue("t", DmeTime_t(25000));
	CLogCapture capture;
	// Conversion to int truncates, so 2.7 gives 2 and not 3.
	EXPECT_EQ(ReadInt(p, "f"), 2);
	EXPECT_EQ(ReadTime(p, "b"), DmeTime_t(10000));
	EXPECT_FLOAT_EQ(ReadFloat(p, "t"), 2.5f);
	EXPECT_TRUE(ReadBool(p, "f"));
	EXPECT_EQ(ReadInt(p, "missing", 7), 7);
	// Has to come before the first mismatch below: it shows that number conversions and a missing
	// attribute are silent.
	EXPECT_FALSE(capture.Has("Requested DmAttribute"));
	// The default is for a missing attribute. One of an unconvertible type gives zero and a
	// message, not the 5 passed in.
	EXPECT_EQ(ReadFloat(p, "s", 5.0f), 0.0f);
	EXPECT_TRUE(capture.Has(" * Requested DmAttribute of value of type \"float\" From DmAttribute \"s\" which is type \"string\"\n"))
		<< capture.m_Text;
	// Differs from the identity rotation in both x and w, so the checks can tell a mismatch, which
	// gives the identity, from a missing attribute, which gives this value.
	const QuaternionStorage fallback(1, 0, 0, 0);
	const QuaternionStorage fromVector = ReadQuaternion(p, "v", fallback);
	EXPECT_EQ(fromVector.w, 1.0f);
	EXPECT_EQ(fromVector.x, 0.0f);
	EXPECT_EQ(ReadQuaternion(p, "missing", fallback).x, 1.0f);
	// A missing text is null but a text of another type is empty, so callers can tell the two
	// apart and have to expect null.
	EXPECT_EQ(ReadString(p, "missing"), nullptr);
	EXPECT_STREQ(ReadString(p, "f"), "");
	EXPECT_EQ(ReadElement(p, "s"), nullptr);
}

TEST_F(DmxUpdateTest, ControlGroupsChannelsAndLayers)
{
	CDmElement* pPlain = NewElement("DmElement", "plain");
	// A parent without a "children" array still gets its group back, but the array is not created
	// for it and the group is not listed there.
	CDmElement* pUnderPlain = CreateControlGroup("g", pPlain);
	ASSERT_NE(pUnderPlain, nullptr);
	EXPECT_FALSE(pPlain->HasAttribute("children"));
	CDmElement* pParent = NewElement("DmeControlGroup", "parent");
	// One entry is present beforehand, so the checks below show that the new group is appended at
	// index 1 and does not replace the list.
	CDmArrayRef<DmElementHandle_t>(pParent, "children", true).AddToTail(pPlain->GetHandle());
	// Flag 0 is set before the group is created, because the new group takes it over from its
	// parent at that moment.
	pParent->SetFlag(0, true);
	CDmElement* pChild = CreateControlGroup("child", pParent);
	ASSERT_NE(pChild, nullptr);
	EXPECT_TRUE(pChild->IsFlagSet(0));
	EXPECT_EQ(CDmArrayRef<DmElementHandle_t>(pParent, "children").Count(), 2);
	EXPECT_EQ(CDmArrayRef<DmElementHandle_t>(pParent, "children")[1], pChild->GetHandle());
	EXPECT_EQ(pChild->GetValue<Color>("groupColor"), Color(200, 200, 200, 255));

	// The to-side look-up compares the attribute name exactly.
	CDmElement* pTarget = NewElement("DmElement", "target");
	// Differs from the wanted name in its first letter alone, so a look-up ignoring case could
	// return this channel instead of the exact one.
	CDmElement* pUpper = NewElement("DmeChannel", "upper");
	pUpper->SetValue("toElement", pTarget->GetHandle());
	pUpper->SetValue("toAttribute", "Position");
	CDmElement* pExact = NewElement("DmeChannel", "exact");
	pExact->SetValue("toElement", pTarget->GetHandle());
	pExact->SetValue("toAttribute", "position");
	EXPECT_EQ(FindReferringChannel(pTarget, "position", CHANNEL_TO), pExact);
	EXPECT_EQ(FindReferringChannel(pTarget, "position", CHANNEL_FROM), nullptr);

	CDmElement* pClip = NewElement("DmeChannelsClip", "clip");
	CDmArrayRef<DmElementHandle_t>(pClip, "channels", true).AddToTail(pExact->GetHandle());
	EXPECT_EQ(FindChannelsClip(pExact), pClip);
	EXPECT_EQ(FindChannelsClip(pUpper), nullptr);
	CDmElement* pRoot = NewElement("DmElement", "root");
	// The clip exists and lists the channel, but the root does not lead to it yet; the plain
	// look-up above needs no root.
	EXPECT_EQ(FindChannelsClipUnderRoot(pRoot, pExact), nullptr);
	pRoot->SetValue("clip", pClip->GetHandle());
	EXPECT_EQ(FindChannelsClipUnderRoot(pRoot, pExact), pClip);

	// One layer: found; two or none: null.
	CDmElement* pLog = NewElement("DmeFloatLog", "log");
	pExact->SetValue("log", pLog->GetHandle());
	CDmArrayRef<DmElementHandle_t> layers(pLog, "layers", true);
	EXPECT_EQ(GetSingleLogLayer(pExact), nullptr);
	CDmElement* pLayer = NewElement("DmeFloatLogLayer", "layer");
	layers.AddToTail(pLayer->GetHandle());
	EXPECT_EQ(GetSingleLogLayer(pExact), pLayer);
	// The same layer is added a second time: entries are counted, not distinct layers.
	layers.AddToTail(pLayer->GetHandle());
	EXPECT_EQ(GetSingleLogLayer(pExact), nullptr);
}

TEST_F(DmxUpdateTest, StereoSplitAroundTheNeutralValue)
{
	struct Case_t
	{
		float m_flValue, m_flBalance, m_flNeutral, m_flLeft, m_flRight;
	};
	// Each side moves from the neutral value towards the full value. Balance 0.5 gives both sides
	// all of it, and moving away from the middle weakens one side: at 0.25 the right side gets
	// 0.25 / 0.5 of the way, so 0 + 0.8 * 0.5 = 0.4. At 1.0 the left side is left at the neutral
	// 0.5.
	const Case_t cases[] = {
		{0.8f, 0.25f, 0.0f, 0.8f, 0.4f},
		{0.8f, 0.75f, 0.0f, 0.4f, 0.8f},
		{0.8f, 0.5f, 0.3f, 0.8f, 0.8f},
		{0.8f, 1.0f, 0.5f, 0.5f, 0.8f},
		{0.8f, 0.0f, 0.5f, 0.8f, 0.5f},
	};
	for (const Case_t& c : cases)
	{
		// No row expects -1, so an output that is not written fails the comparison.
		float left = -1, right = -1;
		StereoSplit(c.m_flValue, c.m_flBalance, c.m_flNeutral, &left, &right);
		EXPECT_NEAR(left, c.m_flLeft, 1e-6f) << c.m_flBalance;
		EXPECT_NEAR(right, c.m_flRight, 1e-6f) << c.m_flBalance;
	}
}

// Removal takes the first entry holding the element, wherever it sits and however often the array or the owner's
// other attributes hold it; the other entries, invalid ones among them, keep their order.
TEST_F(DmxUpdateTest, RemovalFromAnElementArrayTakesTheFirstEntry)
{
	struct Case_t
	{
		const char* m_pName;
		const char* m_pBefore; // one letter per entry: x the element, a to e others, - the invalid handle
		const char* m_pAfter;
		bool m_bAlsoInOther; // the owner's second array holds the element too
	};
	// The order is compared too, so filling the gap with the last entry would show: "xabcde" would
	// become "eabcd".
	const Case_t cases[] = {
		{"at the front", "xabcde", "abcde", false},
		{"at the end", "abcdex", "abcde", false},
		{"in the middle", "abxcde", "abcde", false},
		{"twice, the later near the end", "abxcdex", "abcdex", false},
		{"twice, the earlier near the end", "abcdxx", "abcdx", false},
		{"among invalid entries", "-a-x-b", "-a--b", false},
		{"absent", "ab-c", "ab-c", false},
		{"also in another array", "abcdx", "abcd", true},
		{"alone", "x", "", false},
	};
	CDmElement* pTarget = NewElement("DmElement", "x");
	CDmElement* pOthers[5];
	for (int i = 0; i < 5; ++i)
		pOthers[i] = NewElement("DmElement", std::string(1, char('a' + i)).c_str());
	const auto handleOf = [&](char c) {
		return c == 'x' ? pTarget->GetHandle() : c == '-' ? DMELEMENT_HANDLE_INVALID : pOthers[c - 'a']->GetHandle();
	};
	for (const Case_t& c : cases)
	{
		// A new owner for each row gives empty arrays, while the elements behind the letters are
		// shared by all rows.
		CDmElement* pOwner = NewElement("DmElement", "owner");
		CDmArrayRef<DmElementHandle_t> other(pOwner, "other", true);
		// Three copies in the second array must still be there afterwards, since removal is
		// limited to the array it is given by name.
		if (c.m_bAlsoInOther)
			for (int i = 0; i < 3; ++i)
				other.AddToTail(pTarget->GetHandle());
		CDmArrayRef<DmElementHandle_t> list(pOwner, "list", true);
		for (const char* p = c.m_pBefore; *p; ++p)
			list.AddToTail(handleOf(*p));
		RemoveFromElementArray(pOwner, "list", pTarget);
		std::string after;
		// Turns the handles back into letters. Each letter stands for a different handle, so an
		// entry adds one letter, and an unknown handle adds none and makes the text too short.
		for (int i = 0; i < list.Count(); ++i)
			for (char letter : std::string("xabcde-"))
				if (list[i] == handleOf(letter))
					after += letter;
		EXPECT_EQ(after, c.m_pAfter) << c.m_pName;
		EXPECT_EQ(other.Count(), c.m_bAlsoInOther ? 3 : 0) << c.m_pName;
	}
}
