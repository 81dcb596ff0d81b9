// The path and path-node attributes name their owner class and carry the embedded-property help path the property
// panels look them up by.
#include "pathtestsupport.h"

#include <toolattributes/basetoolattr.h>

#include <string>

namespace
{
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
			if (std::string(attribute->GetName()) == c.name)
				found = attribute;
		}
		ASSERT_NE(found, nullptr) << c.name;
		EXPECT_STREQ(found->GetOwnerClassName(), c.owner) << c.name;
		EXPECT_STREQ(found->GetHelpContextName(), "dravik_embedded_properties") << c.name;
		EXPECT_EQ(std::string(found->GetHelpId()), std::string("EmbeddedProperty.") + c.owner + "." + c.name);
	}
}
} // namespace
