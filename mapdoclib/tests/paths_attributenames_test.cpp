// The path and path-node attributes name their owner class and carry the embedded-property help path the property
// panels look them up by; the property panels show them under their display names, with their choices and ranges.
#include "pathtestsupport.h"

#include <toolattributes/basetoolattr.h>

#include <toolattributes/toolattrinterfaces.h>

#include <string>

namespace
{
// Looks attributes up by name in the table a node returns and compares what they report with
// literal expectations. Both tests build a converted two-node path, because the tangent attributes
// are found on the nodes and the interpolation, loop and spacing attributes on the path itself,
// and then walk a table of cases. The choices are flattened to one string by a helper, so a single
// comparison covers labels, values, their order and the descriptions.
class PathAttributeNamesTest : public PathDocTest
{
};

TEST_F(PathAttributeNamesTest, EveryPathAttributeNamesItsOwnerAndHelpPath)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_SPLINE, {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(path, nullptr);
	CUtlVector<CMapPathNode*> nodes;
	path->GetPathNodes(&nodes);
	ASSERT_EQ(nodes.Count(), 2);

	struct Case_t
	{
		CMapNode* node;
		const char* owner;
		const char* name;
	};
	const Case_t cases[] = {
		{nodes[0], "CMapPathNode", "inTangent"},
		{nodes[0], "CMapPathNode", "outTangent"},
		{nodes[0], "CMapPathNode", "inTangentType"},
		{nodes[0], "CMapPathNode", "outTangentType"},
		{path, "CMapPath", "interpolationType"},
		{path, "CMapPath", "closedLoop"},
		{path, "CMapPath", "particleSnapshotSpacing"},
	};
	for (const Case_t& c : cases)
	{
		CUtlVector<IBaseToolAttr*> attributes;
		c.node->GetAttributeTable(&attributes);
		const IBaseToolAttr* found = nullptr;
		for (const IBaseToolAttr* attribute : attributes)
		{
			// The search runs on after a match, so with two attributes of one name the later one
			// is checked; null afterwards means the name is not in the table.
			if (std::string(attribute->GetName()) == c.name)
				found = attribute;
		}
		ASSERT_NE(found, nullptr) << c.name;
		EXPECT_STREQ(found->GetOwnerClassName(), c.owner) << c.name;
		EXPECT_STREQ(found->GetHelpContextName(), "dravik_embedded_properties") << c.name;
		EXPECT_EQ(std::string(found->GetHelpId()), std::string("EmbeddedProperty.") + c.owner + "." + c.name);
	}
}
// The choices of an attribute as "label=value" joined by "|", each with its description when it has one.
std::string PathAttributeChoicesText(CMapNode* node, IBaseToolAttr* attribute)
{
	IToolAttr_Value* value = attribute->AsValue();
	CUtlVector<ToolAttrGenericChoice_t> choices;
	// An attribute without a value interface and one that offers no choices both end here, so the
	// text alone cannot tell them apart; the caller asserts the value interface separately.
	if (!value || !value->GetGenericChoices(nullptr, node->GetToolAttrTableInstance(), &choices))
		return "";
	std::string text;
	for (const ToolAttrGenericChoice_t& choice : choices)
	{
		if (!text.empty())
			text += "|";
		// Label and value are checked for null first, since adding a null pointer to a std::string
		// is undefined.
		text += std::string(choice.m_sLabel.Get() ? choice.m_sLabel.Get() : "") + "=" +
				(choice.m_sValue.Get() ? choice.m_sValue.Get() : "");
		if (choice.m_sDescription.Get() && *choice.m_sDescription.Get())
			text += std::string("(") + choice.m_sDescription.Get() + ")";
	}
	return text;
}

TEST_F(PathAttributeNamesTest, ThePanelsShowDisplayNamesChoicesAndTheSpacingRange)
{
	CMapPath* path = MakeConvertedPath("path_plain", PATH_INTERPOLATION_TYPE_BEZIER, {Vector(0, 0, 0), Vector(64, 0, 0)});
	ASSERT_NE(path, nullptr);
	CUtlVector<CMapPathNode*> nodes;
	path->GetPathNodes(&nodes);
	ASSERT_EQ(nodes.Count(), 2);
	// No description is expected: one would follow its value in brackets, as in Linear=0(text),
	// and fail the comparison.
	const char* const tangentTypes = "Linear=0|Spline=1|Unweighted=2|Weighted=3";
	struct Case_t
	{
		CMapNode* node;
		const char* name;
		const char* displayName;
		const char* choices;
	};
	const Case_t cases[] = {
		{nodes[0], "inTangentType", "Incoming Tangent Type", tangentTypes},
		{nodes[0], "outTangentType", "Outgoing Tangent Type", tangentTypes},
		{path, "interpolationType", "Path Type", "Linear=0|Spline=1|Piecewise Bezier=2"},
		{path, "closedLoop", "Closed Loop", ""},
		{path, "particleSnapshotSpacing", "Particle Snapshot Spacing", ""},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.name);
		CUtlVector<IBaseToolAttr*> attributes;
		c.node->GetAttributeTable(&attributes);
		IBaseToolAttr* found = nullptr;
		for (IBaseToolAttr* attribute : attributes)
		{
			if (std::string(attribute->GetName()) == c.name)
				found = attribute;
		}
		ASSERT_NE(found, nullptr);
		CUtlString displayName;
		found->GetDisplayName(c.node->GetToolAttrTableInstance(), &displayName);
		EXPECT_STREQ(displayName.Get(), c.displayName);
		EXPECT_EQ(PathAttributeChoicesText(c.node, found), c.choices);
		IToolAttr_Value* value = found->AsValue();
		ASSERT_NE(value, nullptr);
		const ToolAttrRange_t<float32>* range = value->GetFloatRange();
		// Only the spacing has limits, 1 to 100. The other attributes must give a null range, so a
		// range attached to the wrong one shows up too.
		if (std::string(c.name) == "particleSnapshotSpacing")
		{
			ASSERT_NE(range, nullptr);
			EXPECT_EQ(range->m_Min, 1.0f);
			EXPECT_EQ(range->m_Max, 100.0f);
		}
		else
		{
			EXPECT_EQ(range, nullptr);
		}
	}
}
} // namespace
