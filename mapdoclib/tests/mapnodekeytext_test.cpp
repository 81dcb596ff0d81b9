// Extra properties set from text: each game-data type is read by the platform's strict parser, so words for bools,
// commas between colour components and hex integers are understood, and a text that does not parse keeps the value.
#include "mapnodetestfixture.h"

#include <logtestsupport/logcapture.h>

#include <string>

namespace
{
// One scalar per type the descriptors below read and write; reset by each case.
float s_flKeyTextFloat = 0.0f;
int32 s_nKeyTextInt = 0;
bool s_bKeyTextBool = false;
Color s_KeyTextColor(0, 0, 0, 255);

// The getter and setter are lambdas without captures, so they reach the value through a static
// pointer instead. There is one such pointer per T: a second descriptor made for the same T
// redirects the earlier one as well, so descriptors that share a T must also share their variable.
template <typename T>
MapNodePropertyDescriptor_t KeyTextDescriptor(int32 variableType, T* value)
{
	static T* s_pValue = nullptr;
	s_pValue = value;
	MapNodePropertyDescriptor_t d;
	d.m_pszName = "key";
	d.m_EditorInfo.m_nVariableType = variableType;
	d.m_pfnGet = [](CMapNode*, void* out) {
		*static_cast<T*>(out) = *s_pValue;
		return true;
	};
	d.m_pfnSet = [](CMapNode*, const void* in) {
		*s_pValue = *static_cast<const T*>(in);
		return true;
	};
	return d;
}

// Colours are compared as text so that a failed check prints all four channels.
std::string KeyTextColour(const Color& c)
{
	return std::to_string(c.r()) + " " + std::to_string(c.g()) + " " + std::to_string(c.b()) + " " +
		std::to_string(c.a());
}
} // namespace

TEST_F(MapNodeTest, ExtraPropertyTextIsReadByTheStrictParserOfItsType)
{
	testsupport::CLogCapture log;
	struct BoolCase_t
	{
		const char* m_pText;
		bool m_bBefore;
		bool m_bAfter;
	};
	// "maybe" appears with both starting values, since a parser that fell back to a fixed true or
	// false would still pass one of the two rows.
	const BoolCase_t bools[] = {
		{"1", false, true}, {"0", true, false}, {"yes", false, true}, {"On", false, true}, {"TRUE", false, true},
		{"off", true, false}, {"no", true, false}, {"maybe", true, true}, {"maybe", false, false},
	};
	const MapNodePropertyDescriptor_t boolKey = KeyTextDescriptor(29, &s_bKeyTextBool);
	for (const BoolCase_t& c : bools)
	{
		SCOPED_TRACE(std::string("bool ") + c.m_pText);
		s_bKeyTextBool = c.m_bBefore;
		// The call returns true even for text that does not parse, so only the value afterwards
		// tells a rejected text from an accepted one.
		EXPECT_TRUE(CMapNode::SetKeyValueFromString(m_pWorld, boolKey, c.m_pText));
		EXPECT_EQ(s_bKeyTextBool, c.m_bAfter);
	}

	struct ColourCase_t
	{
		const char* m_pText;
		Color m_After;
	};
	// Three components set alpha to 255 instead of keeping the 6 from before the call, while "red"
	// leaves all of 9 8 7 6 in place.
	const ColourCase_t colours[] = {
		{"10 20 30", Color(10, 20, 30, 255)},
		{"0,255,0", Color(0, 255, 0, 255)},
		{"1, 2, 3, 4", Color(1, 2, 3, 4)},
		{"red", Color(9, 8, 7, 6)},
	};
	const MapNodePropertyDescriptor_t colourKey = KeyTextDescriptor(10, &s_KeyTextColor);
	for (const ColourCase_t& c : colours)
	{
		SCOPED_TRACE(std::string("colour ") + c.m_pText);
		s_KeyTextColor = Color(9, 8, 7, 6);
		EXPECT_TRUE(CMapNode::SetKeyValueFromString(m_pWorld, colourKey, c.m_pText));
		EXPECT_EQ(KeyTextColour(s_KeyTextColor), KeyTextColour(c.m_After));
	}

	struct IntCase_t
	{
		const char* m_pText;
		int32 m_nAfter;
	};
	// Surrounding spaces are accepted, but trailing letters reject the whole text: "12abc" keeps
	// the 3 set before the call and does not become 12.
	const IntCase_t ints[] = {{"42", 42}, {" -7 ", -7}, {"0x10", 16}, {"12abc", 3}, {"", 3}};
	for (int32 type : {4, 30})
	{
		const MapNodePropertyDescriptor_t intKey = KeyTextDescriptor(type, &s_nKeyTextInt);
		for (const IntCase_t& c : ints)
		{
			SCOPED_TRACE("type " + std::to_string(type) + " int '" + c.m_pText + "'");
			s_nKeyTextInt = 3;
			EXPECT_TRUE(CMapNode::SetKeyValueFromString(m_pWorld, intKey, c.m_pText));
			EXPECT_EQ(s_nKeyTextInt, c.m_nAfter);
		}
	}

	struct FloatCase_t
	{
		const char* m_pText;
		float m_flAfter;
	};
	// "1.5x" must leave 0.75; a parser that stopped at the x would give 1.5.
	const FloatCase_t floats[] = {{"2.5", 2.5f}, {"-0.25", -0.25f}, {"1.5x", 0.75f}};
	const MapNodePropertyDescriptor_t floatKey = KeyTextDescriptor(16, &s_flKeyTextFloat);
	for (const FloatCase_t& c : floats)
	{
		SCOPED_TRACE(std::string("float ") + c.m_pText);
		s_flKeyTextFloat = 0.75f;
		EXPECT_TRUE(CMapNode::SetKeyValueFromString(m_pWorld, floatKey, c.m_pText));
		EXPECT_FLOAT_EQ(s_flKeyTextFloat, c.m_flAfter);
	}
}
