// Old material keys: the lookup rule, typed reads, vector and texture-transform texts, colours, formatting, and the
// path checks of names taken from old files.
#include "materialtestenv.h"

#include <mathlib/colorconversion.h>
#include <quarn1importlib/materialkeys.h>

#include <cmath>

using materialtest::MaterialTest;
using materialtest::TreeHolder;

namespace
{
// The same keys sit at different depths so that different search orders give different answers:
// $bumpmap is two blocks down in "first" but only one block down in "second". $detail is a block
// at the top and a string in "second". Moving the blocks changes what the lookup test proves.
constexpr const char* kNested = R"(LightmappedGeneric
{
	"$surfaceprop" "top"
	"first" { "$basetexture" "from/first" "inner" { "$bumpmap" "deep/bump" } }
	"second" { "$basetexture" "from/second" "$bumpmap" "later/bump" "$detail" "d" }
	"$detail" { "not" "a string" }
})";

// The caller owns the returned tree; the tests hand it to a TreeHolder. The parse check is an
// EXPECT because ASSERT does not compile in a function that returns a value, so after a failed
// parse the test goes on with whatever the tree holds.
KeyValues* Load(const char* text)
{
	KeyValues* tree = new KeyValues("material");
	EXPECT_TRUE(tree->LoadFromBuffer("test", text));
	return tree;
}

TEST(MaterialKeyLookup, OwnKeyFirstThenBlocksDepthFirstInFileOrder)
{
	TreeHolder material(Load(kNested));
	EXPECT_STREQ(FindMaterialKeyString(material.Get(), "$surfaceprop"), "top");
	// The earlier block wins, whatever the depth of the hit in it.
	EXPECT_STREQ(FindMaterialKeyString(material.Get(), "$basetexture"), "from/first");
	// A breadth-first search would return "later/bump", which is one level down instead of two.
	EXPECT_STREQ(FindMaterialKeyString(material.Get(), "$bumpmap"), "deep/bump");
	// A block of that name is passed over; the string in a later block is found.
	EXPECT_STREQ(FindMaterialKeyString(material.Get(), "$detail"), "d");
	EXPECT_EQ(FindMaterialKeyString(material.Get(), "$missing"), nullptr);
}

TEST(MaterialKeyLookup, TopLevelWinsOverABlock)
{
	TreeHolder material(Load(R"(x { "b" { "$basetexture" "in/block" } "$basetexture" "top/level" })"));
	EXPECT_STREQ(FindMaterialKeyString(material.Get(), "$basetexture"), "top/level");
}

TEST(MaterialKeyLookup, TypedReadsTakeTheFoundTextOrTheDefault)
{
	// "7 apples" shows that an integer read takes the leading number and ignores the rest; $deep
	// sits in a block to show that typed reads use the nested lookup too.
	TreeHolder material(Load(R"(x { "$int" "7 apples" "$float" "0.25" "$zero" "0" "b" { "$deep" "3" } })"));
	EXPECT_EQ(GetMaterialKeyInt(material.Get(), "$int", -1), 7);
	EXPECT_EQ(GetMaterialKeyInt(material.Get(), "$deep", -1), 3);
	EXPECT_EQ(GetMaterialKeyInt(material.Get(), "$none", -1), -1);
	EXPECT_FLOAT_EQ(GetMaterialKeyFloat(material.Get(), "$float", 9.0f), 0.25f);
	EXPECT_FLOAT_EQ(GetMaterialKeyFloat(material.Get(), "$none", 9.0f), 9.0f);
	// Each default is the opposite of the found value: "0" beats true and "3" beats false. Only
	// the absent key yields its default.
	EXPECT_FALSE(GetMaterialKeyBool(material.Get(), "$zero", true));
	EXPECT_TRUE(GetMaterialKeyBool(material.Get(), "$deep", false));
	EXPECT_TRUE(GetMaterialKeyBool(material.Get(), "$none", true));
	EXPECT_STREQ(GetMaterialKeyString(material.Get(), "$none", "fallback"), "fallback");

	TreeHolder target(new KeyValues("Layer0"));
	CopyMaterialKeyAsFloat("$float", "g_flValue", material.Get(), target.Get());
	CopyMaterialKeyAsString("$deep", "g_sValue", material.Get(), target.Get());
	CopyMaterialKeyAsString("$none", "g_sAbsent", material.Get(), target.Get());
	// The type is checked as well as the value because GetFloat would also convert a string
	// "0.25".
	EXPECT_EQ(target->GetDataType("g_flValue"), KeyValues::TYPE_FLOAT);
	EXPECT_FLOAT_EQ(target->GetFloat("g_flValue"), 0.25f);
	EXPECT_STREQ(target->GetString("g_sValue"), "3");
	EXPECT_EQ(target->FindKey("g_sAbsent"), nullptr);
}

struct VectorCase_t
{
	const char* m_pText;
	// The return value, which can differ from how many numbers were read: a bare number fills four
	// components and counts as 4, and a bad element gives 0 although earlier numbers stay in the
	// output. "[1 x]" returns 0 with 1 in the first component.
	int m_nCount;
	float m_Expected[4];
	const char* m_pMessage; // null: no message
};

TEST(VectorText, ReadsBracketsBracesAndSingleNumbers)
{
	// Braces mean 0 to 255 and are scaled by 1/255, so 128 becomes about 0.502; bracketed numbers
	// are taken as they stand. A newline ends the text early, so "[1 2\n3]" yields two numbers and
	// the missing-bracket message.
	const VectorCase_t cases[] = {
	    {"[1 2 3]", 3, {1, 2, 3, 0}, nullptr},
	    {"{255 128 0}", 3, {1.0f, 128 * 0.00392156886f, 0, 0}, nullptr},
	    {"0.5", 4, {0.5f, 0.5f, 0.5f, 0.5f}, nullptr},
	    {"  \t[ 1\t2 ]", 2, {1, 2, 0, 0}, nullptr},
	    {"[1 2 3 4 5]", 4, {1, 2, 3, 4}, nullptr},
	    {"[1 2 3 4", 4, {1, 2, 3, 4}, nullptr}, // the fourth number ends the read before any bracket is needed
	    {"[1 2}", 2, {1, 2, 0, 0}, nullptr},    // either bracket closes either
	    {"[1 2", 2, {1, 2, 0, 0}, "no ']' or '}' found in vector key in ParseVectorFromKeyValueString\n"},
	    {"[1 2\n3]", 2, {1, 2, 0, 0}, "no ']' or '}' found"},
	    {"[1 x]", 0, {1, 0, 0, 0}, "error parsing vector element in ParseVectorFromKeyValueString\n"},
	    {"{255 x}", 0, {255, 0, 0, 0}, "error parsing vector element"}, // no 1/255 after a failure
	    {"[]", 0, {0, 0, 0, 0}, nullptr},
	};
	for (const VectorCase_t& c : cases)
	{
		testsupport::CLogCapture log;
		// Starting from 9 makes a component that the parser leaves unwritten fail against an
		// expected 0, since all four are compared whatever the count.
		float out[4] = {9, 9, 9, 9};
		EXPECT_EQ(ParseVectorFromKeyValueString(c.m_pText, out), c.m_nCount) << c.m_pText;
		for (int i = 0; i < 4; ++i)
			EXPECT_NEAR(out[i], c.m_Expected[i], 1e-6f) << c.m_pText << " component " << i;
		if (c.m_pMessage)
			EXPECT_TRUE(log.Has(c.m_pMessage)) << c.m_pText << "\n" << log.All();
		else
			EXPECT_EQ(log.All(), "") << c.m_pText;
	}
}

TEST(VectorText, KeyFormTrimsAndFallsBackToTheDefault)
{
	// This is an ordinary literal because \t must become a real tab, which a raw string would keep
	// as two characters. $blank trims to nothing and then counts as absent.
	TreeHolder material(Load("x { \"$blank\" \" \t \" \"$color\" \" {0 255 0} \" \"b\" { \"$tint\" \"2\" } }"));
	const float fallback[4] = {0.1f, 0.2f, 0.3f, 0.4f};
	float out[4];
	ParseVectorFromKeyValueString(out, material.Get(), "$blank", fallback);
	EXPECT_FLOAT_EQ(out[2], 0.3f);
	ParseVectorFromKeyValueString(out, material.Get(), "$absent", fallback);
	EXPECT_FLOAT_EQ(out[3], 0.4f);
	ParseVectorFromKeyValueString(out, material.Get(), "$color", fallback);
	EXPECT_FLOAT_EQ(out[0], 0.0f);
	EXPECT_FLOAT_EQ(out[1], 1.0f);
	// $tint is found inside block "b", and its single number spreads to all four components.
	ParseVectorFromKeyValueString(out, material.Get(), "$tint", fallback);
	EXPECT_FLOAT_EQ(out[3], 2.0f);
}

TEST(Colors, LinearToSRGBKeepsHighRangeAndAlpha)
{
	// 0.5 is converted, 2 lies above one and passes through, and the fourth component is alpha, so
	// 0.25 stays 0.25.
	TreeHolder material(Load(R"(x { "$c" "[0.5 2 0.5 0.25]" })"));
	const float fallback[4] = {0, 0, 0, 1};
	float out[4];
	GetMaterialKeyColor(material.Get(), "$c", fallback, out);
	EXPECT_FLOAT_EQ(out[0], LinearToSRGB(0.5f));
	EXPECT_FLOAT_EQ(out[1], 2.0f);
	EXPECT_FLOAT_EQ(out[2], LinearToSRGB(0.5f));
	EXPECT_FLOAT_EQ(out[3], 0.25f);
	// The default goes through the same rule.
	const float half[4] = {0.5f, 1.0f, 0.0f, 0.5f};
	GetMaterialKeyColor(material.Get(), "$absent", half, out);
	EXPECT_FLOAT_EQ(out[0], LinearToSRGB(0.5f));
	EXPECT_FLOAT_EQ(out[1], 1.0f);
	EXPECT_FLOAT_EQ(out[3], 0.5f);
}

TEST(Colors, NormalizeIntoScaleOnlyAboveOne)
{
	// The largest component is divided out: {2, 1, 0.5} becomes {1, 0.5, 0.25} and the scale goes
	// from 1 to 2, so colour times scale is unchanged.
	float color[3] = {2, 1, 0.5f};
	float scale = 1;
	NormalizeColorIntoScale(color, scale);
	EXPECT_FLOAT_EQ(color[0], 1.0f);
	EXPECT_FLOAT_EQ(color[1], 0.5f);
	EXPECT_FLOAT_EQ(color[2], 0.25f);
	EXPECT_FLOAT_EQ(scale, 2.0f);
	// A largest component of exactly 1 is the border case: nothing is divided and the scale keeps
	// its 3.
	float unit[3] = {1, 1, 1};
	float same = 3;
	NormalizeColorIntoScale(unit, same);
	EXPECT_FLOAT_EQ(unit[0], 1.0f);
	EXPECT_FLOAT_EQ(same, 3.0f);
}

TEST(TextureTransformText, FullFormMatrixAndFailures)
{
	struct Case_t
	{
		const char* m_pText;
		float m_ScaleX, m_flRotation, m_TranslateY;
		const char* m_pMessage;
	} cases[] = {
	    {"center .5 .5 scale 2 2 rotate 90 translate 0 0", 2, 90, 0, nullptr},
	    {"  center 0 1 scale 3 4 rotate -45 translate 0.25 0.75", 3, -45, 0.75f, nullptr},
	    {"scale 2 2", 1, 0, 0, "Texture Transform parsing failed with string: scale 2 2\n"},
	    // A partial read leaves no trace.
	    {"center 0 0 scale 5 5", 1, 0, 0, "Texture Transform parsing failed"},
	    {"[ 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1 ]", 1, 0, 0,
	     "Full Matrix Texture Transform parsing/const setup not yet supported\n"},
	};
	for (const Case_t& c : cases)
	{
		testsupport::CLogCapture log;
		TextureTransform_t transform;
		ParseTextureTransform(c.m_pText, transform);
		EXPECT_FLOAT_EQ(transform.m_Scale[0], c.m_ScaleX) << c.m_pText;
		EXPECT_FLOAT_EQ(transform.m_flRotation, c.m_flRotation) << c.m_pText;
		EXPECT_FLOAT_EQ(transform.m_Translation[1], c.m_TranslateY) << c.m_pText;
		if (!c.m_pMessage)
		{
			EXPECT_EQ(log.All(), "") << c.m_pText;
			continue;
		}
		EXPECT_TRUE(log.Has(c.m_pMessage)) << log.All();
		// Only failing rows get here. "center 0 0 scale 5 5" would leave 0 here if the parser
		// stored the centre before it had read the whole text.
		EXPECT_FLOAT_EQ(transform.m_Center[0], 0.5f) << c.m_pText;
	}
}

TEST(VectorFormat, PercentFInBrackets)
{
	const float values[4] = {1, 0, 0.5f, 1};
	EXPECT_EQ(FormatVectorString(values, 4), "[1.000000 0.000000 0.500000 1.000000]");
	EXPECT_EQ(FormatVectorString(values, 2), "[1.000000 0.000000]");
	EXPECT_EQ(FormatVectorString(values, 0), "[]");
}

TEST(ShaderQueries, UIShaderAndExtensions)
{
	TreeHolder ui(Load(R"(Layer0 { "Shader" "UI.zfx" })"));
	TreeHolder generic(Load(R"(Layer0 { "Shader" "generic.zfx" })"));
	EXPECT_TRUE(IsUIShader(ui.Get()));
	EXPECT_FALSE(IsUIShader(generic.Get()));
	EXPECT_TRUE(HasFileExtension("materials/a.TGA", "tga"));
	// The extension is passed without its dot; with one, even a matching file name fails.
	EXPECT_FALSE(HasFileExtension("materials/a.tga", ".tga"));
	EXPECT_FALSE(HasFileExtension("materials/a", "tga"));
}

TEST(ImportPaths, NormalizeTurnsSeparatorsIntoSingleBackslashes)
{
	// The text is changed in place, so it has to be a writable array and not a pointer to a
	// literal. The mixed run of slash and backslash collapses to one separator.
	char path[] = "materials//brick/\\wall01.tga";
	NormalizeImportPath(path);
	EXPECT_STREQ(path, "materials\\brick\\wall01.tga");
}

TEST(ImportPaths, NamesThatLeaveTheTreeAreRecognised)
{
	// Only a whole ".." component counts, so "a..b" and "..hidden" pass. Such a component is
	// refused wherever it stands, even in "brick/../wall", which would end inside the tree again.
	// A leading separator or a drive letter is refused as well.
	const std::pair<const char*, bool> cases[] = {
	    {"brick/wall01", false},    {"a..b/c", false},       {"..hidden/x", false}, {"../x", true},
	    {"brick\\..\\..\\x", true}, {"brick/..", true},      {"/etc/passwd", true}, {"\\share\\x", true},
	    {"C:\\x\\y", true},         {"brick/../wall", true},
	};
	for (const auto& [name, escapes] : cases)
		EXPECT_EQ(IsEscapingRelativePath(name), escapes) << name;
}

TEST_F(MaterialTest, WritePathsStayBelowTheExportContentFolder)
{
	std::string full;
	ASSERT_TRUE(GetExportContentWritePath("materials/brick/wall01.zmat", full));
	EXPECT_EQ(full, P("new/content/materials/brick/wall01.zmat"));
	testsupport::CLogCapture log;
	// This name goes one folder down and two up, so it would end above the content folder.
	EXPECT_FALSE(GetExportContentWritePath("materials/../../escape.zmat", full));
	EXPECT_FALSE(GetExportContentWritePath("/tmp/escape.zmat", full));
}
} // namespace
